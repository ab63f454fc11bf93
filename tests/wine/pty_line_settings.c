/* Test helper for Wine's COM ports on a pseudo-terminal, loaded with LD_PRELOAD into Wine (never
 * into the program itself). A pseudo-terminal carries 8 bits without parity and the kernel refuses
 * a request for 7 data bits with even parity; Wine then fails SetCommState with error 87. This
 * tcsetattr accepts such a refusal as the POSIX serial backend does: only on a pseudo-terminal,
 * only when a request that differs in nothing but the character size and the parity is taken,
 * and it says so on standard error each time. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>

static int is_pseudo_terminal(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return 0;
    return major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143; /* Unix98 slaves */
}

int tcsetattr(int fd, int action, const struct termios* t) {
    static int (*real)(int, int, const struct termios*);
    if (!real) real = (int (*)(int, int, const struct termios*))dlsym(RTLD_NEXT, "tcsetattr");
    const int rc = real(fd, action, t);
    if (rc == 0 || errno != EINVAL || !is_pseudo_terminal(fd)) return rc;
    const int error = errno;
    struct termios what_a_pty_carries = *t;
    what_a_pty_carries.c_cflag &= ~(tcflag_t)(CSIZE | PARENB | PARODD | CMSPAR);
    what_a_pty_carries.c_cflag |= CS8;
    if (real(fd, action, &what_a_pty_carries) != 0) {
        errno = error;
        return rc;
    }
    fprintf(stderr,
            "pty_line_settings: fd %d is a pseudo-terminal: its refusal of character size %d%s "
            "accepted, 8 bits without parity carried\n",
            fd, (t->c_cflag & CSIZE) == CS5 ? 5 : (t->c_cflag & CSIZE) == CS6 ? 6
                : (t->c_cflag & CSIZE) == CS7 ? 7 : 8,
            (t->c_cflag & PARENB) ? ((t->c_cflag & PARODD) ? " with odd parity" : " with even parity")
                                  : "");
    return 0;
}

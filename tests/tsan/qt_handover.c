// ThreadSanitizer's view of Qt's hand-overs between threads, for scripts/test-tsan only
// (preloaded). Debian's Qt is not instrumented: the mutex with which it queues a call or posts an
// event to another thread's objects is invisible, so every queued call of ours would be reported as
// a race between the thread that queued it and the thread that runs it. What Qt guarantees is said
// here instead: whatever a thread did before it queued a call, emitted a signal or posted an event
// happens before any event handled after it (QObject::event runs every queued call). Nothing else
// is ordered: a race in our code that no hand-over orders still shows.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdbool.h>
#include <stddef.h>

void __tsan_acquire(void* addr) __attribute__((weak));
void __tsan_release(void* addr) __attribute__((weak));

static char handover;  // the posted events of every thread, as one synchronisation object

static void* real(const char* name) {
    void* fn = dlvsym(RTLD_NEXT, name, "Qt_6");
    return fn != NULL ? fn : dlsym(RTLD_NEXT, name);
}

static void acquired(void) {
    if (__tsan_acquire) __tsan_acquire(&handover);
}

static void released(void) {
    if (__tsan_release) __tsan_release(&handover);
}

#define EVENT "_ZN7QObject5eventEP6QEvent"
#define POST_EVENT "_ZN16QCoreApplication9postEventEP7QObjectP6QEventi"
#define INVOKE                                                                                   \
    "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14Connection" \
    "TypeEPv"
#define ACTIVATE "_ZN11QMetaObject8activateEP7QObjectPKS_iPPv"

static bool (*real_event)(void*, void*);
static void (*real_post_event)(void*, void*, int);
static bool (*real_invoke)(void*, void*, int, void*);
static void (*real_activate)(void*, const void*, int, void**);

// Resolved once, before any thread of the program starts; NULL in a program without Qt.
__attribute__((constructor)) static void resolve(void) {
    real_event = (bool (*)(void*, void*))real(EVENT);
    real_post_event = (void (*)(void*, void*, int))real(POST_EVENT);
    real_invoke = (bool (*)(void*, void*, int, void*))real(INVOKE);
    real_activate = (void (*)(void*, const void*, int, void**))real(ACTIVATE);
}

// bool QObject::event(QEvent*)
bool _ZN7QObject5eventEP6QEvent(void* self, void* event) {
    acquired();
    return real_event(self, event);
}

// static void QCoreApplication::postEvent(QObject*, QEvent*, int)
void _ZN16QCoreApplication9postEventEP7QObjectP6QEventi(void* receiver, void* event, int priority) {
    released();
    real_post_event(receiver, event, priority);
}

// static bool QMetaObject::invokeMethodImpl(QObject*, QtPrivate::QSlotObjectBase*,
//                                           Qt::ConnectionType, void*)
bool _ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv(
    void* context, void* slot, int type, void* ret) {
    released();
    return real_invoke(context, slot, type, ret);
}

// static void QMetaObject::activate(QObject*, const QMetaObject*, int, void**): a signal, which a
// queued connection hands to the receiver's thread
void _ZN11QMetaObject8activateEP7QObjectPKS_iPPv(void* sender, const void* meta, int index,
                                                 void** argv) {
    released();
    real_activate(sender, meta, index, argv);
}

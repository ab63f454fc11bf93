// The computer's serial ports: the list, and the natural order of port names.
#pragma once

#include <cctype>
#include <string>
#include <vector>

#include "common/uCommonUtils.h"

namespace kv {

// Natural order of port names: runs of digits compare by their value ("ttyS2" < "ttyS10",
// "COM9" < "COM10"), everything else byte by byte.
inline bool NaturalLess(const std::string& A, const std::string& B) {
    size_t I = 0, J = 0;
    auto Digit = [](char C) { return std::isdigit(static_cast<unsigned char>(C)) != 0; };
    while (I < A.size() && J < B.size()) {
        if (Digit(A[I]) && Digit(B[J])) {
            size_t I0 = I, J0 = J;
            while (I0 < A.size() && A[I0] == '0') ++I0;
            while (J0 < B.size() && B[J0] == '0') ++J0;
            size_t I1 = I0, J1 = J0;
            while (I1 < A.size() && Digit(A[I1])) ++I1;
            while (J1 < B.size() && Digit(B[J1])) ++J1;
            if (I1 - I0 != J1 - J0) return I1 - I0 < J1 - J0;
            const int Cmp = A.compare(I0, I1 - I0, B, J0, J1 - J0);
            if (Cmp != 0) return Cmp < 0;
            I = I1;
            J = J1;
            continue;
        }
        if (A[I] != B[J])
            return static_cast<unsigned char>(A[I]) < static_cast<unsigned char>(B[J]);
        ++I;
        ++J;
    }
    return A.size() - I < B.size() - J;
}

// One serial port: its name (a path such as /dev/ttyUSB0, or COM3) and what it is, as the system
// tells ("FT232R USB UART"; empty when it tells nothing).
struct TPortInfo {
    std::string Name;
    std::string Description;
    bool operator==(const TPortInfo&) const = default;
};

// The serial ports of the computer, real devices only, in natural order of their names (ttyS0,
// ttyS1, ttyS10, ttyUSB0; COM1, COM3, COM10).
std::vector<TPortInfo> ListSerialPorts();

// True when the device of a port name the user typed is there: a path, on POSIX a name under
// /dev, on Windows a device name (COM7) the system knows.
bool PortPresent(const std::string& Name);

// True for a USB serial adapter (ttyUSB, ttyACM, a by-id link, or a port the system describes as
// USB): the field's RS-485 adapters are USB ones.
inline bool IsUsbAdapter(const TPortInfo& Port) {
    const std::string& N = Port.Name;
    return N.find("ttyUSB") != std::string::npos || N.find("ttyACM") != std::string::npos ||
           N.find("/by-id/") != std::string::npos ||
           Port.Description.find("USB") != std::string::npos;
}

// The port to start on when none is stored, the same for the window and kvset540-cli: "COM1"
// when it is there (on Windows a built-in port is real hardware), else the first USB adapter,
// else Fallback (the built-in simulator). A built-in UART found on Linux (/dev/ttyS0 is there on
// nearly every PC, whether anything is wired to it or not) is never chosen unasked. The index in
// Ports; Ports.size() when none of them is the one.
inline size_t PreferredPort(const std::vector<TPortInfo>& Ports, const std::string& Fallback) {
    for (size_t i = 0; i < Ports.size(); ++i)
        if (SameText(Ports[i].Name, "COM1")) return i;
    for (size_t i = 0; i < Ports.size(); ++i)
        if (IsUsbAdapter(Ports[i])) return i;
    for (size_t i = 0; i < Ports.size(); ++i)
        if (SameText(Ports[i].Name, Fallback)) return i;
    return Ports.size();
}

// The ports a user chooses from, in the window's list and for kvset540-cli: the computer's ports
// (Found), then the port typed for "Другой порт…" (Other) while it is present, then Kept (the
// window's current choice, kept while it has vanished; "" for none), then Last (the built-in
// simulator). None twice, letter case aside; the two added ones carry no description.
inline std::vector<TPortInfo> PortChoices(std::vector<TPortInfo> Found, const std::string& Other,
                                          const std::string& Kept, const std::string& Last) {
    const auto Add = [&Found](const std::string& Name) {
        for (const TPortInfo& P : Found)
            if (SameText(P.Name, Name)) return;
        Found.push_back({Name, {}});
    };
    if (PortPresent(Other)) Add(Other);
    if (!Kept.empty() && !SameText(Kept, Last)) Add(Kept);
    Add(Last);
    return Found;
}

}  // namespace kv

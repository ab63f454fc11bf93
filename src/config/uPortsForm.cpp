// The port list's form: a line per port, or JSON.
#include "config/uConfigForms.h"
#include "config/uFormParts.h"

namespace kv {

using namespace forms;

std::string FormatPorts(const std::vector<TPortInfo>& Ports, bool Json) {
    if (Json) {
        TJson List = TJson::array();
        for (const TPortInfo& P : Ports)
            List.push_back({{"name", P.Name}, {"description", P.Description}});
        TJson J;
        J["ports"] = std::move(List);
        return DumpJson(J);
    }
    std::string Text;
    for (const TPortInfo& P : Ports) {
        Text += P.Name;
        if (!P.Description.empty()) {
            std::string Description = P.Description;
            for (char& C : Description)
                if (static_cast<unsigned char>(C) < 0x20 || C == 0x7F) C = ' ';
            Text += "\t" + Description;
        }
        Text += "\n";
    }
    return Text;
}

}  // namespace kv

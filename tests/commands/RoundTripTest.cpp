// What the tools print or keep of a configuration, written back without an edit, leaves the device
// as it was: the aligned table and JSON of read-all, a history entry, and the window's files, for
// devices whose linked row holds two values, whose hose refuses its values, or whose hose is off.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "channel/uCanal.h"
#include "commands/uCommands.h"
#include "config/uConfigFile.h"
#include "config/uConfigForms.h"
#include "history/uHistory.h"
#include "protocol/uCodec20.h"
#include "protocol/uProtocolConst.h"
#include "sim/uSimulator.h"
#include "support/LinePort.h"
#include "support/TestFolder.h"

using namespace kv;  // the program's names

namespace {

// A device as the simulator holds it, and what a read of it must leave out.
struct TDeviceCase {
    const char* Name;
    std::function<void(TSimState&)> Set;
    bool RefuseHose1Values;  // the device refuses to read hose 1's registers (a NAK)
};

const TDeviceCase kDevices[] = {
    {"two values in the linked row",
     [](TSimState& S) {
         S.Hoses[0].Regs[kvp::RegPriceFormat] = "6";
         S.Hoses[1].Regs[kvp::RegPriceFormat] = "7";
     },
     false},
    {"hose 1's values refused", [](TSimState&) {}, true},
    {"hose 2 switched off",
     [](TSimState& S) {
         S.Hoses[1].Mode = 0;
         S.Hoses[1].Regs[kvp::RegMode] = "0";
         S.Hoses[1].Regs[kvp::RegDisplays] = "2";
     },
     false},
};

// One form in which a configuration leaves the tools and comes back as a table.
struct TForm {
    const char* Name;
    // The text of the rows as read, and back into Input; false with the reason.
    std::function<bool(const TRows& Rows, const THistoryTable& Kept, uint32_t ID,
                       const std::string& Version, const std::filesystem::path& Dir,
                       TTableInput& Input, std::string& Error)>
        PrintAndRead;
};

bool ReadBackText(const std::string& Text, TTableInput& Input, std::string& Error) {
    TConfigFileError E;
    if (ParseConfigText(Text, "printed", HistoryRowNames(), Input, E)) return true;
    Error = E.TextRu;
    return false;
}

bool ThroughFile(const std::filesystem::path& Path, const TRows& Rows, uint32_t ID,
                 const std::string& Version, TTableInput& Input, std::string& Error) {
    TConfigFileError E;
    if (WriteConfigFile(Path, Rows, ID, Version, E) &&
        ReadConfigFile(Path, HistoryRowNames(), Input, E))
        return true;
    Error = E.TextRu;
    return false;
}

const TForm kForms[] = {
    {"read-all's table",
     [](const TRows& Rows, const THistoryTable&, uint32_t ID, const std::string& V,
        const std::filesystem::path&, TTableInput& In,
        std::string& E) { return ReadBackText(FormatTable(Rows, ID, V, false), In, E); }},
    {"read-all's JSON",
     [](const TRows& Rows, const THistoryTable&, uint32_t ID, const std::string& V,
        const std::filesystem::path&, TTableInput& In,
        std::string& E) { return ReadBackText(FormatTable(Rows, ID, V, true), In, E); }},
    {"the history entry",
     [](const TRows&, const THistoryTable& Kept, uint32_t, const std::string&,
        const std::filesystem::path&, TTableInput& In, std::string& E) {
         return ReadBackText(HistoryEntryText(Kept, THistoryKind::hkRead, 0), In, E);
     }},
    {"the window's text file",
     [](const TRows& Rows, const THistoryTable&, uint32_t ID, const std::string& V,
        const std::filesystem::path& Dir, TTableInput& In,
        std::string& E) { return ThroughFile(Dir / "conf.txt", Rows, ID, V, In, E); }},
    {"the window's JSON file",
     [](const TRows& Rows, const THistoryTable&, uint32_t ID, const std::string& V,
        const std::filesystem::path& Dir, TTableInput& In,
        std::string& E) { return ThroughFile(Dir / "conf.json", Rows, ID, V, In, E); }},
};

class RoundTrip : public ::testing::Test {
protected:
    RoundTrip() {
        Canal.ComPort().SetFactory(Line.Factory());
        Canal.ComPort().Port = "line";
        Dir = TestFolder("kv-round-trip");
        std::filesystem::remove_all(Dir);
        std::filesystem::create_directories(Dir);
    }
    ~RoundTrip() override {
        std::error_code Ignored;
        std::filesystem::remove_all(Dir, Ignored);
    }

    TFakeClock Clock{1000};
    TSimulator Sim;
    TLinePort Line{Sim, Clock};
    TCanal Canal{Clock};
    const TSimState Fresh = Sim.Snapshot();
    std::filesystem::path Dir;
    bool RefuseHose1Values = false;
    // The device: the simulator on the line, but a read of hose 1's registers is refused.
    TExchangeProc Device = [this](const TBytes& Q, TBytes& A) {
        const std::optional<T20Request> R = DecodeRequest(Q);
        if (RefuseHose1Values && R && R->Kind == T20RequestKind::rkReadValues &&
            R->Addr == Sim.Snapshot().Hoses[0].Addr && R->Codes.size() > 1) {
            A = TBytes(1, static_cast<char>(kvp::Nak));
            return kvr::Ok;
        }
        return Canal.Exchange(Q, A);
    };
};

TEST_F(RoundTrip, WhatIsPrintedWritesTheDeviceBackAsItWas) {
    for (const TDeviceCase& D : kDevices) {
        for (const TForm& F : kForms) {
            SCOPED_TRACE(std::string(D.Name) + ", " + F.Name);
            Sim.WithState([this, &D](TSimState& S) {
                S = Fresh;
                S.Hoses[1].Addr = 2;
                D.Set(S);
            });
            RefuseHose1Values = D.RefuseHose1Values;
            const TSimState Before = Sim.Snapshot();

            // Read as the front ends read: the ID asked of the line, the version with it.
            TDev Dev(Device);
            TRows Rows(Dev);
            const std::filesystem::path HistoryDir = Dir / "history";
            std::filesystem::remove_all(HistoryDir);
            const THistory History(HistoryDir);
            const TCommandResult Read = ReadAllCommand(Dev, Rows, Canal, "", nullptr, {&History});
            ASSERT_TRUE(Read.Ok) << Read.Status;
            const std::vector<THistoryEntry> Entries = History.List(Read.ID);
            ASSERT_EQ(Entries.size(), 1U);
            THistoryTable Kept;
            std::string Error;
            ASSERT_TRUE(ReadHistoryEntry(Entries[0].Path, Kept, Error)) << Error;

            TTableInput Input;
            ASSERT_TRUE(F.PrintAndRead(Rows, Kept, Read.ID, Read.Version.Text, Dir, Input, Error))
                << Error;

            // The device changed since: every address and every value it lets be read.
            Sim.WithState([&D](TSimState& S) {
                for (size_t h = 0; h < 2; ++h) {
                    S.Hoses[h].Addr = static_cast<uint8_t>(S.Hoses[h].Addr + 10);
                    if (S.Hoses[h].Mode == 0 || (h == 0 && D.RefuseHose1Values)) continue;
                    S.Hoses[h].Regs[kvp::RegDisplays] = "0";
                    S.Hoses[h].Regs[kvp::RegPriceFormat] = "7";
                }
            });

            // Written back as write-all takes a file: no edit, no question.
            TDev Writer(Device);
            TRows Table(Writer);
            TakeSharedCells(Table, Input);
            for (size_t n = 0; n < Table.Rows.size(); ++n) Table.Rows[n].Cur = Input.Cells[n];
            ASSERT_TRUE(Input.IdText.has_value());
            const TCommandResult Write = WriteAllCommand(Writer, Table, Canal, *Input.IdText);
            ASSERT_TRUE(Write.Ok) << Write.Status;
            EXPECT_FALSE(Write.Unconfirmed) << Write.Status;
            for (size_t h = 0; h < 2; ++h) {
                EXPECT_EQ(Sim.Snapshot().Hoses[h].Addr, Before.Hoses[h].Addr) << h;
                EXPECT_EQ(Sim.Snapshot().Hoses[h].Mode, Before.Hoses[h].Mode) << h;
                EXPECT_EQ(Sim.Snapshot().Hoses[h].Regs, Before.Hoses[h].Regs) << h;
            }
            // What was left is said: a hose switched off, values the read did not bring.
            const std::string Values =
                "Количество табло на сторону, Формат отображения суммы к оплате и цены";
            EXPECT_EQ(
                Write.Status.find("Рукав 2 — " + Values + " (рукав отключен)") != std::string::npos,
                Before.Hoses[1].Mode == 0)
                << Write.Status;
            EXPECT_EQ(
                Write.Status.find("Рукав 1 — " + Values + " (нет значения)") != std::string::npos,
                D.RefuseHose1Values)
                << Write.Status;
        }
    }
}

}  // namespace

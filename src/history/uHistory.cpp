// The device history: entry files named by their time and kind, written whole, read defensively;
// one folder per device, and one per ID of the simulator's.
#include "history/uHistory.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <ctime>
#include <iterator>
#include <sstream>
#include <system_error>
#include <utility>

#include "common/uCommonUtils.h"
#include "common/uErrorText.h"
#include "common/uFileReplace.h"
#include "config/uConfigFile.h"
#include "config/uConfigForms.h"
#include "platform/uDataFolder.h"

#ifdef _WIN32
#include <fstream>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kv {

namespace {

using namespace std::chrono;

const std::string kEntryComment = "# История Kvset540: ";
const std::string kEmptyCell = "—";
const std::string kArrow = " → ";
const std::array<std::string, 2> kKindNames = {"read", "written"};
const std::array<std::string, 2> kKindTexts = {"считано", "записано"};
// Before the ID in the name of a simulator's folder: a device's folder is named by digits alone.
const std::string kSimulatorFolderPrefix = "sim-";
// An entry is a table of a few hundred bytes; a file far larger is no entry.
constexpr std::uintmax_t kMaxEntryBytes = std::uintmax_t{64} * 1024;

// The rows of a device with no line, for the row names and their kinds.
struct TShape {
    // The order of these members matters: Rows keeps a reference to Dev, and Names is made from
    // Rows.
    TDev Dev{nullptr};
    TRows Rows{Dev};
    std::vector<std::string> Names = TableRowNames(Rows);
};

// Built at the first call and kept until the program ends, which is why HistoryRowNames can hand
// out a reference into it.
const TShape& Shape() {
    static const TShape S;
    return S;
}

// The decimal digits of S from Pos, Count of them; none when another character is there.
std::optional<int> Digits(const std::string& S, size_t Pos, size_t Count) {
    // A name that is too short ends here, so the loop below stays inside the text. Callers ask for
    // at most four digits, which an int holds easily.
    if (Pos + Count > S.size()) return std::nullopt;
    int N = 0;
    for (size_t i = Pos; i < Pos + Count; ++i) {
        if (S[i] < '0' || S[i] > '9') return std::nullopt;
        N = N * 10 + (S[i] - '0');
    }
    return N;
}

// Fills with zeros on the left and does not cut: 7 at width 2 gives "07", while 123 at width 2
// stays "123".
std::string Padded(int64_t N, int Width) {
    std::string S = std::to_string(N);
    return std::string(static_cast<size_t>(std::max(0, Width - static_cast<int>(S.size()))), '0') +
           S;
}

// The UTC time's parts: "20261226-024116.123Z".
std::string UtcStamp(int64_t TimeMs) {
    const sys_time<milliseconds> T{milliseconds(TimeMs)};
    // floor goes to the earlier day even before 1970, so the time of day is not negative: -1 ms is
    // 23:59:59.999 on 31 December 1969.
    const sys_days Day = floor<days>(T);
    const year_month_day Date{Day};
    const hh_mm_ss<milliseconds> Time{T - Day};
    // Fixed widths, largest unit first, make the order of the names the order of the times, which
    // ListFolder's sort relies on.
    return Padded(static_cast<int>(Date.year()), 4) +
           Padded(static_cast<unsigned>(Date.month()), 2) +
           Padded(static_cast<unsigned>(Date.day()), 2) + "-" + Padded(Time.hours().count(), 2) +
           Padded(Time.minutes().count(), 2) + Padded(Time.seconds().count(), 2) + "." +
           Padded(Time.subseconds().count(), 3) + "Z";
}

// The text after Label on the first line of Text that begins with it, trimmed; a text the table
// had to quote keeps its quotes.
std::string LabelledText(const std::string& Text, const std::string& Label) {
    // An empty result means that no line begins with the label or that nothing follows it.
    std::istringstream In(Text);
    for (std::string Line; std::getline(In, Line);) {
        const std::string T = Trim(Line);
        if (T.compare(0, Label.size(), Label) == 0) return Trim(T.substr(Label.size()));
    }
    return {};
}

std::string CellText(const std::string& Cell) {
    return Cell.empty() ? kEmptyCell : Cell;
}

}  // namespace

// Takes Cur and not Orig, so edits not yet written are included. A cell pair is tied to its row by
// position alone.
THistoryTable HistoryTableOf(const TRows& Rows, uint32_t ID, const std::string& Version) {
    THistoryTable T;
    T.ID = ID;
    T.Version = Version;
    for (const TRowData& R : Rows.Rows) T.Cells.push_back(R.Cur);
    return T;
}

// Stops at the shorter of the two, leaving further rows as they were. Orig is untouched, so IsBold
// marks the cells that now differ, and linked hoses take their own texts because SetCell is not
// used.
void HistoryTableInto(const THistoryTable& Table, TRows& Rows) {
    for (size_t n = 0; n < Rows.Rows.size() && n < Table.Cells.size(); ++n)
        Rows.Rows[n].Cur = Table.Cells[n];
}

const std::vector<std::string>& HistoryRowNames() {
    return Shape().Names;
}

std::optional<uint32_t> HistoryDeviceOf(const std::string& Name) {
    if (!IsIdFieldNumber(Name)) return std::nullopt;
    const uint32_t ID = IdFieldNumber(Name);
    // Writing the number back must give the same name: "05" reads as 5 and "-1" as 4294967295, but
    // neither is how DeviceFolder writes the ID, so both are refused.
    if (ID == 0 || IdFieldText(ID) != Name) return std::nullopt;
    return ID;
}

std::string HistoryFolderName(const THistoryDevice& Device) {
    const std::string Digits = std::to_string(Device.ID);
    return Device.Source == THistorySource::hsSimulator ? kSimulatorFolderPrefix + Digits : Digits;
}

std::optional<THistoryDevice> HistoryFolderOf(const std::string& Name) {
    THistoryDevice Device;
    std::string Digits = Name;
    if (Name.compare(0, kSimulatorFolderPrefix.size(), kSimulatorFolderPrefix) == 0) {
        Device.Source = THistorySource::hsSimulator;
        Digits = Name.substr(kSimulatorFolderPrefix.size());
    }
    const std::optional<uint32_t> ID = HistoryDeviceOf(Digits);
    if (!ID) return std::nullopt;
    Device.ID = *ID;
    return Device;
}

std::string HistoryEntryRef(const THistoryEntry& Entry) {
    return HistoryFolderName(Entry.Device) + "/" + Entry.Name;
}

std::string HistoryEntryName(int64_t TimeMs, THistoryKind Kind) {
    return UtcStamp(TimeMs) + "-" + kKindNames[static_cast<size_t>(Kind)] + ".txt";
}

std::optional<THistoryEntry> ParseHistoryEntryName(const std::string& Name) {
    const auto Y = Digits(Name, 0, 4), Mo = Digits(Name, 4, 2), D = Digits(Name, 6, 2);
    const auto H = Digits(Name, 9, 2), Mi = Digits(Name, 11, 2), S = Digits(Name, 13, 2);
    const auto Ms = Digits(Name, 16, 3);
    if (!Y || !Mo || !D || !H || !Mi || !S || !Ms || *H > 23 || *Mi > 59 || *S > 59)
        return std::nullopt;
    const year_month_day Date{year(*Y), month(static_cast<unsigned>(*Mo)),
                              day(static_cast<unsigned>(*D))};
    if (!Date.ok()) return std::nullopt;
    const sys_time<milliseconds> T =
        sys_days(Date) + hours(*H) + minutes(*Mi) + seconds(*S) + milliseconds(*Ms);
    for (const THistoryKind Kind : {THistoryKind::hkRead, THistoryKind::hkWritten}) {
        const int64_t TimeMs = T.time_since_epoch().count();
        // Only the exact name: another spelling of the same time is some other file.
        if (HistoryEntryName(TimeMs, Kind) == Name)
            return THistoryEntry{{}, Name, TimeMs, Kind, {}};
    }
    return std::nullopt;
}

const std::string& HistoryKindText(THistoryKind Kind) {
    return kKindTexts[static_cast<size_t>(Kind)];
}

std::string HistoryWhatText(const THistoryEntry& Entry) {
    const std::string& Kind = HistoryKindText(Entry.Kind);
    return Entry.Device.Source == THistorySource::hsSimulator
               ? Kind + " (" + kHistorySimulatorText + ")"
               : Kind;
}

std::string HistoryTimeText(int64_t TimeMs) {
    // Rounds down to the whole second, so a time just before 1970 falls in the second before and
    // not in second 0.
    const std::time_t T = static_cast<std::time_t>(floor<seconds>(milliseconds(TimeMs)).count());
    std::tm Tm{};
#ifdef _WIN32
    if (localtime_s(&Tm, &T) != 0) return UtcStamp(TimeMs);
#else
    // Both platforms fall back to the UTC stamp when the time cannot be converted, so the caller
    // still gets a text.
    if (localtime_r(&T, &Tm) == nullptr) return UtcStamp(TimeMs);
#endif
    // tm_mon counts from 0 and tm_year from 1900: December 2026 is 11 and 126.
    return Padded(Tm.tm_mday, 2) + "." + Padded(Tm.tm_mon + 1, 2) + "." +
           Padded(Tm.tm_year + 1900, 4) + " " + Padded(Tm.tm_hour, 2) + ":" + Padded(Tm.tm_min, 2) +
           ":" + Padded(Tm.tm_sec, 2);
}

std::string HistoryEntryText(const THistoryTable& Table, THistoryKind Kind, int64_t TimeMs) {
    // A device with no line supplies the row layout. Cells that Table lacks stay empty in the
    // text.
    TDev Dev(nullptr);
    TRows Rows(Dev);
    HistoryTableInto(Table, Rows);
    // The first line gives the local time for a reader and the UTC time in brackets. Listing takes
    // an entry's time from its file name and not from this line.
    return kEntryComment + HistoryKindText(Kind) + " " + HistoryTimeText(TimeMs) + " (" +
           UtcStamp(TimeMs) + ")\n" + FormatTable(Rows, Table.ID, Table.Version, false);
}

bool ParseHistoryEntry(const std::string& Text, const std::string& Name, THistoryTable& Table,
                       std::string& Error) {
    TTableInput Input;
    TConfigFileError E;
    if (!ParseConfigText(Text, std::filesystem::path(Name), HistoryRowNames(), Input, E)) {
        Error = E.TextRu;
        return false;
    }
    if (!Input.IdText || !IsIdFieldNumber(*Input.IdText) || IdFieldNumber(*Input.IdText) == 0) {
        Error = FilePlaceRu(std::filesystem::path(Name)) + ": нет ID-номера устройства";
        return false;
    }
    Table = THistoryTable{};
    Table.ID = IdFieldNumber(*Input.IdText);
    Table.Version = LabelledText(Text, kVersionLabel);
    Table.Cells = std::move(Input.Cells);
    return true;
}

bool ReadHistoryEntry(const std::filesystem::path& Path, THistoryTable& Table, std::string& Error) {
    const std::string Name = PathUtf8(Path.filename());
    const auto Unread = [&](const std::string& Reason) {
        Error = FilePlaceRu(Path) + ": " + Reason;
        return false;
    };
    const std::string NoFile = "не файл записи истории (ссылка, канал или папка)";
    const std::string TooLarge = "слишком большой файл для записи истории";
    std::string Text;
#ifdef _WIN32
    std::error_code Ec;
    const std::filesystem::file_status Status = std::filesystem::symlink_status(Path, Ec);
    if (Ec) return Unread("не удалось прочитать (" + ErrorCodeTextRu(Ec) + ")");
    if (!std::filesystem::is_regular_file(Status)) return Unread(NoFile);
    const std::uintmax_t Size = std::filesystem::file_size(Path, Ec);
    if (Ec) return Unread("не удалось прочитать (" + ErrorCodeTextRu(Ec) + ")");
    if (Size > kMaxEntryBytes) return Unread(TooLarge);
    std::ifstream In(Path, std::ios::binary);
    Text.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
    if (!In && !In.eof()) return Unread("не удалось прочитать");
#else
    // The name itself is opened, never what a link names, and a pipe does not block the open;
    // what was opened is then checked to be a regular file.
    const int Fd = ::open(Path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (Fd < 0) {
        const int Errno = errno;
        return Unread(Errno == ELOOP ? NoFile
                                     : "не удалось прочитать (" + ErrnoTextRu(Errno) + ")");
    }
    struct stat St {};
    const bool Regular = ::fstat(Fd, &St) == 0 && S_ISREG(St.st_mode);
    const bool Small = Regular && static_cast<std::uintmax_t>(St.st_size) <= kMaxEntryBytes;
    bool Failed = false;
    if (Small) {
        char Buffer[4096];
        for (;;) {
            const ssize_t N = ::read(Fd, Buffer, sizeof Buffer);
            if (N < 0 && errno == EINTR) continue;
            if (N < 0) Failed = true;
            if (N <= 0) break;
            Text.append(Buffer, static_cast<size_t>(N));
            if (Text.size() > kMaxEntryBytes) break;  // grown since
        }
    }
    ::close(Fd);
    if (!Regular) return Unread(NoFile);
    if (!Small || Text.size() > kMaxEntryBytes) return Unread(TooLarge);
    if (Failed) return Unread("не удалось прочитать");
#endif
    return ParseHistoryEntry(Text, Name, Table, Error);
}

bool IsReadingRow(const TRowData& Row) {
    return Row.RowIndex == kCounterRow;
}

std::vector<std::string> HistoryChanges(const THistoryTable& Before, const THistoryTable& After) {
    std::vector<std::string> Changes;
    const auto Change = [](const std::string& A, const std::string& B) {
        return CellText(A) + kArrow + CellText(B);
    };
    if (Before.ID != After.ID)
        Changes.push_back(kIdLabel + " " + IdFieldText(Before.ID) + kArrow + IdFieldText(After.ID));
    // An entry kept without a version says nothing about it, so both must have one before they are
    // compared.
    if (!Before.Version.empty() && !After.Version.empty() && Before.Version != After.Version)
        Changes.push_back(kVersionLabel + " " + Change(Before.Version, After.Version));
    // The walk follows the known rows and not the tables' sizes: a missing cell counts as empty,
    // and cells beyond the last row are ignored.
    const TRows& Rows = Shape().Rows;
    for (size_t n = 0; n < Rows.Rows.size(); ++n) {
        if (IsReadingRow(Rows.Rows[n])) continue;
        const std::array<std::string, 2> None;
        const auto& A = n < Before.Cells.size() ? Before.Cells[n] : None;
        const auto& B = n < After.Cells.size() ? After.Cells[n] : None;
        const std::string& Row = Shape().Names[n];
        // A shared parameter is told once only while the hoses agree on each side. From "5", "5"
        // to "5", "6" falls through to the loop below and gives one change, for hose 2.
        if (Rows.Rows[n].Linked && A[0] == A[1] && B[0] == B[1]) {
            if (A[0] != B[0]) Changes.push_back(Row + " " + Change(A[0], B[0]));
            continue;
        }
        for (size_t h = 0; h < 2; ++h)
            if (A[h] != B[h])
                Changes.push_back(kColumnTitles[h + 1] + ": " + Row + " " + Change(A[h], B[h]));
    }
    return Changes;
}

namespace {

// The entries in Dir, oldest first. With KilledSaves, also the temporary files that keeps killed
// midway left there ("<entry>.tmp<digits>") an hour ago or more, far older than any keep in
// progress.
std::vector<THistoryEntry> ListFolder(const std::filesystem::path& Dir,
                                      std::vector<std::filesystem::path>* KilledSaves) {
    namespace fs = std::filesystem;
    const auto Old = fs::file_time_type::clock::now() - hours(1);
    std::vector<THistoryEntry> Entries;
    std::error_code Ec;
    for (fs::directory_iterator It(Dir, Ec), End; !Ec && It != End; It.increment(Ec)) {
        std::error_code Ignored;
        // The entry's own kind: a link is no entry, whatever it names.
        if (!std::filesystem::is_regular_file(It->symlink_status(Ignored))) continue;
        if (std::optional<THistoryEntry> E =
                ParseHistoryEntryName(PathUtf8(It->path().filename()))) {
            E->Path = It->path();
            Entries.push_back(std::move(*E));
            continue;
        }
        if (KilledSaves == nullptr) continue;
        const fs::path Target = NumberedTempTarget(It->path());
        if (!Target.empty() && ParseHistoryEntryName(PathUtf8(Target.filename())) &&
            It->last_write_time(Ignored) < Old)
            KilledSaves->push_back(It->path());
    }
    // The names sort by time.
    std::sort(Entries.begin(), Entries.end(),
              [](const THistoryEntry& A, const THistoryEntry& B) { return A.Name < B.Name; });
    return Entries;
}

}  // namespace

std::vector<THistoryListed> THistory::Review(uint32_t ID) const {
    return Review(THistoryDevice{ID, THistorySource::hsDevice});
}

std::vector<THistoryListed> THistory::Review(const THistoryDevice& Device) const {
    std::vector<THistoryListed> Listed;
    std::optional<THistoryTable> Before;  // the newest entry so far that could be read
    for (THistoryEntry& E : List(Device)) {
        THistoryListed L;
        L.Entry = std::move(E);
        THistoryTable Table;
        L.Read = ReadHistoryEntry(L.Entry.Path, Table, L.Error);
        if (L.Read) {
            L.First = !Before;
            if (Before) L.Changes = HistoryChanges(*Before, Table);
            Before = std::move(Table);
        }
        Listed.push_back(std::move(L));
    }
    return Listed;
}

std::vector<THistoryListed> THistory::ReviewAll(uint32_t ID) const {
    std::vector<THistoryListed> Devices = Review(THistoryDevice{ID, THistorySource::hsDevice});
    std::vector<THistoryListed> Simulated = Review(THistoryDevice{ID, THistorySource::hsSimulator});
    std::vector<THistoryListed> All;
    All.reserve(Devices.size() + Simulated.size());
    // Each is oldest first; at the same millisecond the device's entry comes first.
    std::merge(std::make_move_iterator(Devices.begin()), std::make_move_iterator(Devices.end()),
               std::make_move_iterator(Simulated.begin()), std::make_move_iterator(Simulated.end()),
               std::back_inserter(All), [](const THistoryListed& A, const THistoryListed& B) {
                   return A.Entry.TimeMs < B.Entry.TimeMs;
               });
    return All;
}

THistory THistory::User() {
    const std::filesystem::path Data = UserDataFolder();
    // An empty path is passed on as it is: joined with "history" it would become a folder relative
    // to the current one. Keep refuses an empty Folder.
    return THistory(Data.empty() ? Data : Data / "history");
}

std::filesystem::path THistory::DeviceFolder(uint32_t ID) const {
    return DeviceFolder(THistoryDevice{ID, THistorySource::hsDevice});
}

std::filesystem::path THistory::DeviceFolder(const THistoryDevice& Device) const {
    return Folder / HistoryFolderName(Device);
}

bool THistory::Keep(const THistoryTable& Table, THistoryKind Kind, int64_t TimeMs,
                    std::string& Error, bool* Kept) const {
    return Keep(THistorySource::hsDevice, Table, Kind, TimeMs, Error, Kept);
}

bool THistory::Keep(THistorySource Source, const THistoryTable& Table, THistoryKind Kind,
                    int64_t TimeMs, std::string& Error, bool* Kept) const {
    if (Kept != nullptr) *Kept = false;
    if (Folder.empty()) {
        Error = kHistoryNotKept + ": папка данных пользователя не известна";
        return false;
    }
    const std::filesystem::path Dir = DeviceFolder(THistoryDevice{Table.ID, Source});
    std::error_code Ec;
    std::filesystem::create_directories(Dir, Ec);
    if (Ec) {
        Error = kHistoryNotKept + ": папка «" + PathUtf8(Dir) + "»: " + ErrorCodeTextRu(Ec);
        return false;
    }
    std::vector<std::filesystem::path> KilledSaves;
    const std::vector<THistoryEntry> Entries = ListFolder(Dir, &KilledSaves);
    if (!Entries.empty()) {
        THistoryTable Newest;
        std::string Unread;
        if (Kind == THistoryKind::hkRead && ReadHistoryEntry(Entries.back().Path, Newest, Unread) &&
            HistoryChanges(Newest, Table).empty())
            return true;
        TimeMs = std::max(TimeMs, Entries.back().TimeMs + 1);
    }
    // A name another program takes meanwhile is left to it: the entry takes the next millisecond.
    for (int Tries = 0;; ++Tries, ++TimeMs) {
        const std::filesystem::path Path = Dir / HistoryEntryName(TimeMs, Kind);
        if (std::filesystem::exists(Path, Ec)) continue;
        TFileReplaceError Failure;
        if (SaveNewFile(Path, HistoryEntryText(Table, Kind, TimeMs), Failure)) break;
        if (Failure.Errno != EEXIST || Tries >= 1000) {
            Error = kHistoryNotKept + ": файл «" + PathUtf8(Path) + "»: " + Failure.Reason;
            return false;
        }
    }
    if (Kept != nullptr) *Kept = true;
    // The new entry is the newest: the oldest beyond the limit go, with what killed keeps left;
    // a file that cannot be removed is tried again at the next keep.
    for (size_t i = 0; i + kHistoryLimit < Entries.size() + 1; ++i)
        std::filesystem::remove(Entries[i].Path, Ec);
    for (const std::filesystem::path& Left : KilledSaves) std::filesystem::remove(Left, Ec);
    return true;
}

std::vector<THistoryEntry> THistory::List(uint32_t ID) const {
    return List(THistoryDevice{ID, THistorySource::hsDevice});
}

std::vector<THistoryEntry> THistory::List(const THistoryDevice& Device) const {
    std::vector<THistoryEntry> Entries = ListFolder(DeviceFolder(Device), nullptr);
    for (THistoryEntry& E : Entries) E.Device = Device;
    return Entries;
}

std::vector<uint32_t> THistory::Devices() const {
    std::vector<uint32_t> IDs;
    for (const THistoryDevice& D : Folders())
        if (D.Source == THistorySource::hsDevice) IDs.push_back(D.ID);
    return IDs;
}

std::vector<THistoryDevice> THistory::Folders() const {
    std::vector<THistoryDevice> Found;
    std::error_code Ec;
    for (std::filesystem::directory_iterator It(Folder, Ec), End; !Ec && It != End;
         It.increment(Ec)) {
        const std::optional<THistoryDevice> Device =
            HistoryFolderOf(PathUtf8(It->path().filename()));
        if (Device && It->is_directory(Ec)) Found.push_back(*Device);
    }
    std::sort(Found.begin(), Found.end());
    return Found;
}

std::optional<THistoryEntry> THistory::Find(const std::string& Ref, uint32_t ID) const {
    std::vector<THistoryDevice> Where;
    std::string Name = Ref;
    if (const size_t Slash = Ref.find_first_of("/\\"); Slash != std::string::npos) {
        const std::optional<THistoryDevice> Device = HistoryFolderOf(Ref.substr(0, Slash));
        if (!Device) return std::nullopt;
        Where.push_back(*Device);
        Name = Ref.substr(Slash + 1);
    } else if (ID != 0) {
        Where = {{ID, THistorySource::hsDevice}, {ID, THistorySource::hsSimulator}};
    }
    for (const THistoryDevice& Device : Where)
        for (THistoryEntry& E : List(Device))
            if (E.Name == Name) return std::move(E);
    return std::nullopt;
}

// The wall clock may be set back between two calls; Keep corrects for that and not this function.
int64_t HistoryNowMs() {
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace kv

// The JSON form of the configuration: printed, and read back with the line of each part a message
// may name.
#include <algorithm>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "common/uCommonUtils.h"
#include "config/uFormParts.h"

namespace kv::forms {

namespace {

// An iterator over the JSON text that counts the bytes the parser has taken, so that each of its
// parse events knows where the part it reports ends.
class TCountingReader {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    TCountingReader(const char* At, size_t* Taken) : At(At), Taken(Taken) {}
    reference operator*() const { return *At; }
    TCountingReader& operator++() {
        ++At;
        ++*Taken;
        return *this;
    }
    TCountingReader operator++(int) {
        TCountingReader Before = *this;
        ++*this;
        return Before;
    }
    bool operator==(const TCountingReader& Other) const { return At == Other.At; }

private:
    const char* At;
    size_t* Taken;
};

// The lines of the parts of a JSON table that a message may name, noted while nlohmann's parser
// reads the text: the first value, the keys of the top object, the elements of its "rows" array
// and the keys of those elements (the first of each when a key is given twice). A part's line is
// that of the last byte but blanks that the parser has taken when it reports the part: no token
// spans lines, and only a number's look-ahead (the byte after it) is taken beyond a token's end.
class TJsonLines {
public:
    explicit TJsonLines(const std::string& Text) : Text(Text) {}

    // Parses the text, noting the places; throws what TJson::parse throws.
    TJson Parse() {
        const auto Note = [this](int /*Depth*/, TJson::parse_event_t Event, TJson& Parsed) {
            Notice(Event, Parsed);
            return true;
        };
        return TJson::parse(TCountingReader(Text.data(), &Taken),
                            TCountingReader(Text.data() + Text.size(), &Taken), Note);
    }

    size_t First() const { return LineOf(FirstPlace); }
    size_t Key(const std::string& K) const { return Find(Keys, K); }
    size_t Row(size_t At) const { return Find(Rows, At); }
    size_t RowKey(size_t At, const std::string& K) const { return Find(RowKeys, {At, K}); }

private:
    // An open object or array: how many entries it has had so far, and its last key.
    struct TOpen {
        bool Object = false;
        size_t Entries = 0;
        std::string Key;
    };

    void Notice(TJson::parse_event_t Event, const TJson& Parsed) {
        using E = TJson::parse_event_t;
        switch (Event) {
            case E::object_start:
            case E::array_start:
                ValueBegins();
                Open.push_back({Event == E::object_start, 0, {}});
                break;
            case E::key:
                KeyMet(Parsed.get<std::string>());
                break;
            case E::value:
                ValueBegins();
                EntryEnds();
                break;
            case E::object_end:
            case E::array_end:
                Open.pop_back();
                EntryEnds();
                break;
        }
    }
    bool InRows() const { return Open.size() >= 2 && Open[0].Key == "rows"; }
    void ValueBegins() {
        if (!FirstPlace) FirstPlace = Taken;
        if (Open.size() == 2 && InRows() && !Open[1].Object) Rows.emplace(Open[1].Entries, Taken);
    }
    void KeyMet(const std::string& K) {
        if (Open.size() == 1) Keys.emplace(K, Taken);
        if (Open.size() == 3 && InRows())
            RowKeys.emplace(std::make_pair(Open[1].Entries, K), Taken);
        Open.back().Key = K;
    }
    void EntryEnds() {
        if (!Open.empty()) ++Open.back().Entries;
    }

    // The line of the last byte but blanks taken before Place; the first value's line for none.
    size_t LineOf(std::optional<size_t> Place) const {
        size_t End = Place.value_or(FirstPlace.value_or(0));
        while (End > 0 && std::string_view(" \t\r\n").find(Text[End - 1]) != std::string_view::npos)
            --End;
        return LineAt(Text, End == 0 ? 0 : End - 1);
    }
    template <class TMap>
    size_t Find(const TMap& Places, const typename TMap::key_type& K) const {
        const auto It = Places.find(K);
        return LineOf(It == Places.end() ? std::nullopt : std::optional<size_t>(It->second));
    }

    const std::string& Text;
    size_t Taken = 0;
    std::vector<TOpen> Open;
    std::optional<size_t> FirstPlace;
    std::map<std::string, size_t> Keys;
    std::map<size_t, size_t> Rows;
    std::map<std::pair<size_t, std::string>, size_t> RowKeys;
};

// Parses Text into J, noting the lines of its parts; false with Error for text that is no JSON.
bool ParseJsonText(const std::string& Text, TJson& J, TJsonLines& Lines, TFormError& Error) {
    try {
        J = Lines.Parse();
        return true;
    } catch (const TJson::parse_error& E) {
        std::string What = E.what();
        if (const size_t P = What.find("] "); P != std::string::npos) What.erase(0, P + 2);
        return Fail(Error, LineAt(Text, E.byte > 0 ? E.byte - 1 : 0), "malformed JSON: " + What,
                    "ошибка в записи JSON");
    } catch (const TJson::out_of_range& E) {
        // The message quotes the number: its first place in the text is near enough.
        const std::string What = E.what();
        const size_t Open = What.find('\'');
        const size_t Close = What.rfind('\'');
        size_t Pos = 0;
        if (Open != std::string::npos && Close > Open)
            Pos = Text.find(What.substr(Open + 1, Close - Open - 1));
        return Fail(Error, Pos == std::string::npos ? 0 : LineAt(Text, Pos),
                    "malformed JSON: a number too large for any value",
                    "ошибка в записи JSON: число вне пределов любого значения");
    } catch (const TJson::exception&) {
        return Fail(Error, 0, "malformed JSON", "ошибка в записи JSON");
    }
}

// The ID field's text of an "id" value: a text as it is, a whole number in the range of an ID (or
// of a negative 32-bit number, which the ID check refuses later) as its digits.
std::optional<std::string> IdTextOf(const TJson& Id) {
    if (Id.is_string()) return Id.get<std::string>();
    if (Id.is_number_unsigned() && Id.get<uint64_t>() <= std::numeric_limits<uint32_t>::max())
        return std::to_string(Id.get<uint64_t>());
    if (Id.is_number_integer() && !Id.is_number_unsigned() &&
        Id.get<int64_t>() >= std::numeric_limits<int32_t>::min() &&
        Id.get<int64_t>() <= static_cast<int64_t>(std::numeric_limits<uint32_t>::max()))
        return std::to_string(Id.get<int64_t>());
    return std::nullopt;
}

bool CellFromJson(const TJson& V, const std::string& Row, const char* Key, std::string& Cell,
                  std::string& Error, std::string& ErrorRu) {
    if (V.is_null()) {
        Cell.clear();
    } else if (V.is_string()) {
        Cell = V.get<std::string>();
    } else if (V.is_number_integer()) {
        Cell = V.dump();
    } else {
        Error = "row \"" + Row + "\": \"" + Key + "\" must be a text";
        ErrorRu = "параметр «" + Row + "»: «" + Key + "» должен быть текстом";
        return false;
    }
    return true;
}

// Reads the JSON form's object into the table input, one part after the other.
class TJsonReader : TFormReader {
public:
    TJsonReader(const TJsonLines& Lines, const std::vector<std::string>& RowNames,
                TTableInput& Input, TFormError& Error)
        : TFormReader(RowNames, Input, Error), Lines(Lines) {}

    bool Read(const TJson& J) {
        if (!J.is_object())
            return Fail(Error, Lines.First(), "the JSON text must be an object with \"rows\"",
                        "текст JSON должен быть объектом с массивом «rows»");
        if (!CheckKeys(J) || !ReadId(J)) return false;
        if (!J.contains("rows") || !J["rows"].is_array())
            return Fail(Error, J.contains("rows") ? Lines.Key("rows") : Lines.First(),
                        "the JSON text has no \"rows\" array", "в тексте JSON нет массива «rows»");
        size_t At = 0;
        for (const TJson& Row : J["rows"])
            if (!ReadRow(Row, At++)) return false;
        return true;
    }

private:
    bool CheckKeys(const TJson& J) {
        for (const auto& [Key, Value] : J.items()) {
            if (Key != "id" && Key != "version" && Key != "rows")
                return Fail(Error, Lines.Key(Key),
                            "unknown key \"" + Key + "\" (expected \"id\", \"version\", \"rows\")",
                            "неизвестный ключ «" + Key + "» (ожидаются «id», «version», «rows»)");
        }
        return true;
    }

    bool ReadId(const TJson& J) {
        if (!J.contains("id") || J["id"].is_null()) return true;
        Input.IdText = IdTextOf(J["id"]);
        if (Input.IdText) return true;
        return Fail(Error, Lines.Key("id"), "\"id\" must be a whole number from 0 to 4294967295",
                    "«id» должен быть целым числом от 0 до 4294967295");
    }

    // The entry At of "rows": an object naming a row not given before, with its hoses' cells.
    bool ReadRow(const TJson& Row, size_t At) {
        if (!Row.is_object() || !Row.contains("name") || !Row["name"].is_string())
            return Fail(Error, Lines.Row(At),
                        "every entry of \"rows\" must be an object with a \"name\" text",
                        "каждый элемент «rows» должен быть объектом с текстом «name»");
        const std::string Name = Row["name"].get<std::string>();
        const auto It = std::find(RowNames.begin(), RowNames.end(), Name);
        if (It == RowNames.end()) return UnknownRow(Lines.RowKey(At, "name"), "", Name);
        const auto Index = static_cast<size_t>(It - RowNames.begin());
        return GiveRow(Index, Lines.Row(At), Lines.RowKey(At, "name"), "") &&
               CheckRowKeys(Row, At, Name) && ReadCells(Row, At, Name, Input.Cells[Index]);
    }

    bool CheckRowKeys(const TJson& Row, size_t At, const std::string& Name) {
        for (const auto& [Key, Value] : Row.items()) {
            if (Key == "name" || Key == "hose1" || Key == "hose2") continue;
            std::string Text = "row \"" + Name + "\": unknown key \"";
            Text += Key;
            Text += "\" (expected \"name\", \"hose1\", \"hose2\")";
            return Fail(Error, Lines.RowKey(At, Key), std::move(Text),
                        Cat({"параметр «", Name, "»: неизвестный ключ «", Key,
                             "» (ожидаются «name», «hose1», «hose2»)"}));
        }
        return true;
    }

    bool ReadCells(const TJson& Row, size_t At, const std::string& Name,
                   std::array<std::string, 2>& Cells) {
        const char* Keys[2] = {"hose1", "hose2"};
        for (size_t h = 0; h < 2; ++h) {
            const TJson Value = Row.contains(Keys[h]) ? Row[Keys[h]] : TJson();
            std::string Why, WhyRu;
            if (!CellFromJson(Value, Name, Keys[h], Cells[h], Why, WhyRu))
                return Fail(Error, Lines.RowKey(At, Keys[h]), Why, WhyRu);
        }
        return true;
    }

    const TJsonLines& Lines;
};

}  // namespace

std::string JsonIdVersion(uint32_t ID, const std::string& Version) {
    TJson J;
    J["id"] = ID;
    J["version"] = Version;
    return DumpJson(J);
}

std::string JsonTable(const TRows& Rows, uint32_t ID, const std::string& Version) {
    TJson J;
    J["id"] = ID;
    J["version"] = Version;
    J["rows"] = TJson::array();
    for (size_t n = 0; n < Rows.Rows.size(); ++n) {
        TJson Row;
        Row["name"] = Rows.RowText(static_cast<int32_t>(n));
        Row["hose1"] = Rows.Rows[n].Cur[0];
        Row["hose2"] = Rows.Rows[n].Cur[1];
        J["rows"].push_back(Row);
    }
    return DumpJson(J);
}

bool ParseJson(const std::string& Text, const std::vector<std::string>& RowNames,
               TTableInput& Input, TFormError& Error) {
    TJsonLines Lines(Text);
    TJson J;
    if (!ParseJsonText(Text, J, Lines, Error)) return false;
    return TJsonReader(Lines, RowNames, Input, Error).Read(J);
}

}  // namespace kv::forms

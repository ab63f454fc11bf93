// The table rows: their fixed texts and kinds, filling from the device, editing and the input
// check.
#include <gtest/gtest.h>

#include <functional>

#include "device/uRows.h"

using namespace kv;  // the program's names

namespace {

// Dev and Table are two sides of one state: FillTree carries the device's values into the table,
// and CheckInput stores the table's texts back. The tests change one side, call one of these and
// look at the other.
class Rows : public ::testing::Test {
protected:
    Rows() : Dev(nullptr), Table(Dev) {}

    // A device as a read of both hoses leaves it.
    void ReadDevice() {
        // Hose 1 has answered everything, hose 2 only its address and mode. Pars holds stored
        // values, not display texts: Pars[0] feeds row 3, where "1" is shown as "1 табло", and
        // Pars[1] feeds row 4.
        Dev.Rk[0].Addr = 5;
        Dev.Rk[0].Mode = 1;
        Dev.Rk[0].Total = "123.45";
        Dev.Rk[0].Pars[0].Text = "1";
        Dev.Rk[0].Pars[1].Text = "6";
        Dev.Rk[1].Addr = 6;
        Dev.Rk[1].Mode = 0;
        Dev.Rk[1].Total = "недоступно";
        Dev.Rk[1].Pars[0].Text = "недоступно";
        Dev.Rk[1].Pars[1].Text = "недоступно";
        // Sets Cur and Orig alike, so a test that starts from here has no bold cell.
        Table.FillTree();
    }
    // Hose is 1 or 2, as in the table's columns, while Cur is indexed from 0. Column 0 is the
    // parameter's name and has no cell here, so passing 0 would index outside the array.
    std::string Cell(int32_t Node, int32_t Hose) const {
        return Table.Rows[static_cast<size_t>(Node)].Cur[static_cast<size_t>(Hose - 1)];
    }
    // Writes the text directly, without SetCell's copy to the linked cell. Row 4 can therefore
    // hold two different texts, which CheckInput has to deal with.
    void Put(int32_t Node, int32_t Hose, const std::string& Text) {
        Table.Rows[static_cast<size_t>(Node)].Cur[static_cast<size_t>(Hose - 1)] = Text;
    }

    // Declared before Table, which is constructed on it and keeps using it.
    TDev Dev;
    TRows Table;
};

TEST_F(Rows, AreFiveWithTheirTextsKindsAndLinks) {
    ASSERT_EQ(Table.Rows.size(), 5u);
    const std::string Texts[] = {"Сетевой адрес", "Режим работы", "Суммарный литровый счетчик",
                                 "Количество табло на сторону",
                                 "Формат отображения суммы к оплате и цены"};
    const uint8_t Kinds[] = {ekText, ekList, ekNone, ekList, ekList};
    for (int32_t i = 0; i < 5; ++i) {
        const TRowData& R = Table.Rows[static_cast<size_t>(i)];
        EXPECT_EQ(Table.RowText(i), Texts[i]);
        EXPECT_EQ(R.Kind, Kinds[i]) << i;
        // For rows 3 and 4 this is the position of their descriptor in Dev.Params, 0 and 1. The
        // three rows without a descriptor get -3, -2 and -1.
        EXPECT_EQ(R.RowIndex, i - 3);
        EXPECT_EQ(R.Linked, i == 4) << i;
        EXPECT_EQ(R.Cur, (std::array<std::string, 2>{}));
        EXPECT_EQ(R.Orig, (std::array<std::string, 2>{}));
    }
    EXPECT_EQ(Table.RowText(5), "");
}

TEST_F(Rows, FillTreeShowsTheDevice) {
    ReadDevice();
    // Each pair is hose 1, then hose 2. Modes 1 and 0 become words and the stored "6" becomes its
    // item's text, while the counter is shown as it was read.
    const std::array<std::string, 2> Expected[] = {{"5", "6"},
                                                   {"включен", "отключен"},
                                                   {"123.45", "недоступно"},
                                                   {"1 табло", "недоступно"},
                                                   {"сумма 5/1, цена 2/2", "недоступно"}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(Table.Rows[i].Cur, Expected[i]) << i;
        EXPECT_EQ(Table.Rows[i].Orig, Expected[i]) << i;
        EXPECT_FALSE(Table.IsBold(static_cast<int32_t>(i), 1));
        EXPECT_FALSE(Table.IsBold(static_cast<int32_t>(i), 2));
    }
}

TEST_F(Rows, FillTreeMarksUnknownModesMissingAndUnnamedValues) {
    // Only modes 0 and 1 have a text, so 2 and 255 both show "Ошибка", which CheckInput refuses
    // until a mode is picked.
    Dev.Rk[0].Mode = 2;
    Dev.Rk[0].Pars[0].Text = "";   // not returned by the device
    Dev.Rk[0].Pars[1].Text = "0";  // no item names it
    Dev.Rk[1].Mode = 255;
    Dev.Rk[1].Addr = 255;
    Table.FillTree();
    EXPECT_EQ(Cell(1, 1), "Ошибка");
    EXPECT_EQ(Cell(1, 2), "Ошибка");
    EXPECT_EQ(Cell(0, 2), "255");
    EXPECT_EQ(Cell(3, 1), "---");
    EXPECT_EQ(Cell(4, 1), "RAW(0)");
    // "---" locks the cell, as the device returned no such value. An unnamed value stays editable,
    // so it can be replaced by a listed one.
    EXPECT_FALSE(Table.CanEdit(3, 1));
    EXPECT_TRUE(Table.CanEdit(4, 1));
}

TEST_F(Rows, CanEditOnlyHoseCellsOfEditableRowsWithAValue) {
    ReadDevice();
    // The decision depends on the cell's current text and not just on its row: hose 1 of the same
    // row stays editable.
    Put(3, 2, "---");
    EXPECT_TRUE(Table.CanEdit(0, 1));
    EXPECT_TRUE(Table.CanEdit(1, 2));
    EXPECT_FALSE(Table.CanEdit(0, 0));  // the parameter's name
    EXPECT_FALSE(Table.CanEdit(0, 3));
    EXPECT_FALSE(Table.CanEdit(2, 1));  // the counter
    EXPECT_TRUE(Table.CanEdit(3, 1));
    EXPECT_FALSE(Table.CanEdit(3, 2));
    EXPECT_TRUE(Table.CanEdit(4, 2));  // "недоступно" may be picked over
    // Row numbers past either end are refused, not used as an index.
    EXPECT_FALSE(Table.CanEdit(5, 1));
    EXPECT_FALSE(Table.CanEdit(-1, 1));
}

TEST_F(Rows, ListItemsOfListRows) {
    // The order matters: an item's position is the mode it stands for, 0 for "отключен" and 1 for
    // "включен".
    EXPECT_EQ(Table.ListItems(1), (std::vector<std::string>{"отключен", "включен"}));
    EXPECT_EQ(Table.ListItems(3), (std::vector<std::string>{"отключено", "1 табло", "2 табло"}));
    EXPECT_EQ(Table.ListItems(4),
              (std::vector<std::string>{"сумма 5/1, цена 2/2", "сумма 4/2, цена 2/2"}));
    // Rows of another kind and rows that do not exist give an empty list.
    EXPECT_TRUE(Table.ListItems(0).empty());
    EXPECT_TRUE(Table.ListItems(2).empty());
    EXPECT_TRUE(Table.ListItems(9).empty());
}

TEST_F(Rows, SetCellStoresChangesAndCopiesLinkedCells) {
    ReadDevice();
    // The result tells whether the text changed, so setting the same text again returns false.
    EXPECT_FALSE(Table.SetCell(0, 1, "5"));  // unchanged
    EXPECT_FALSE(Table.IsBold(0, 1));
    EXPECT_TRUE(Table.SetCell(0, 1, "7"));
    EXPECT_EQ(Cell(0, 1), "7");
    EXPECT_EQ(Cell(0, 2), "6");  // not linked
    EXPECT_TRUE(Table.IsBold(0, 1));
    EXPECT_FALSE(Table.IsBold(0, 2));

    // Set at hose 2 but stored for hose 1 as well, because row 4 is linked. Both cells differ from
    // their originals, so both turn bold.
    EXPECT_TRUE(Table.SetCell(4, 2, "сумма 4/2, цена 2/2"));
    EXPECT_EQ(Cell(4, 1), "сумма 4/2, цена 2/2");
    EXPECT_EQ(Cell(4, 2), "сумма 4/2, цена 2/2");
    EXPECT_TRUE(Table.IsBold(4, 1));
    EXPECT_TRUE(Table.IsBold(4, 2));

    EXPECT_TRUE(Table.SetCell(3, 1, "1 ТАБЛО"));  // exact comparison: a change
    EXPECT_TRUE(Table.SetCell(3, 1, "1 табло"));  // back: no longer bold
    EXPECT_FALSE(Table.IsBold(3, 1));

    EXPECT_TRUE(Table.SetCell(1, 1, ""));  // a drop-down left without a choice
    EXPECT_TRUE(Table.IsBold(1, 1));
    // Column 0 and row 7 are not hose cells, so both calls report no change.
    EXPECT_FALSE(Table.SetCell(1, 0, "x"));
    EXPECT_FALSE(Table.SetCell(7, 1, "x"));

    // Makes the current texts the new originals, which is why no cell stays bold and Orig of row 4
    // holds the text set above.
    Table.AcceptWritten();
    for (int32_t n = 0; n < 5; ++n) {
        EXPECT_FALSE(Table.IsBold(n, 1));
        EXPECT_FALSE(Table.IsBold(n, 2));
    }
    EXPECT_EQ(Table.Rows[4].Orig[0], "сумма 4/2, цена 2/2");
}

TEST_F(Rows, AnyBoldIsTheUnwrittenChange) {
    ReadDevice();
    EXPECT_FALSE(Table.AnyBold());
    Table.SetCell(3, 2, "2 табло");
    EXPECT_TRUE(Table.AnyBold());
    // Having been edited is not enough to count as a change: the text is compared with its
    // original, so restoring it clears the mark.
    Table.SetCell(3, 2, "недоступно");  // back to the device's text
    EXPECT_FALSE(Table.AnyBold());
    Table.SetCell(0, 1, "9");
    Table.AcceptWritten();
    EXPECT_FALSE(Table.AnyBold());
}

// Both hoses would answer one address when their cells read as one number.
TEST_F(Rows, SharedAddressComparesNumbers) {
    ReadDevice();
    struct TCase {
        const char* Hose1;
        const char* Hose2;
        std::optional<int32_t> Shared;
    };
    // "007" and " 7" differ as texts but both read as 7, so the address is shared. Equal cells
    // that are not numbers share nothing. The range is not checked here: two cells of "-1" report
    // -1.
    for (const TCase& C :
         {TCase{"5", "6", std::nullopt}, TCase{"7", "7", 7}, TCase{"007", " 7", 7},
          TCase{"", "", std::nullopt}, TCase{"x", "x", std::nullopt}, TCase{"-1", "-1", -1}}) {
        Table.Rows[0].Cur = {C.Hose1, C.Hose2};
        EXPECT_EQ(Table.SharedAddress(), C.Shared) << C.Hose1 << " / " << C.Hose2;
    }
}

TEST(IdField, ReadsSigned32BitTextsAsTheirBits) {
    // Accepted are numbers from -2147483648 to 4294967295. A negative one keeps its 32 bits: -1
    // becomes 4294967296 - 1 = 4294967295. One step beyond either end gives 0, as does text that
    // is not a number.
    const std::pair<std::string, uint32_t> Cases[] = {
        {"12345", 12345},
        {"-1", 4294967295u},
        {"", 0},
        {"abc", 0},
        {"12a", 0},
        {" 42", 42},
        {"+7", 7},
        {"0", 0},
        {"2147483647", 2147483647u},
        {"-2147483648", 2147483648u},
        {"-2147483649", 0},
        {"4294967295", 4294967295u},
        {"3000000000", 3000000000u},
        {"4294967296", 0},
        {"99999999999999999999", 0},
    };
    for (const auto& [Text, ID] : Cases) EXPECT_EQ(IdFieldNumber(Text), ID) << "'" << Text << "'";
    // The text is always written unsigned, so an ID entered as "-1" is shown as 4294967295.
    EXPECT_EQ(IdFieldText(4294967295u), "4294967295");
    // What the field shows reads back as the same ID.
    for (uint32_t ID : {1u, 2147483648u, 4294967295u})
        EXPECT_EQ(IdFieldNumber(IdFieldText(ID)), ID);
}

TEST(IdField, IsANumberOnlyWhenItReadsAsOne) {
    // Tells apart what IdFieldNumber cannot, since that gives 0 for both "0" and "abc". A leading
    // space is allowed, but a space alone is not a number.
    const std::pair<std::string, bool> Cases[] = {
        {"12345", true},      {"-1", true}, {"0", true},           {" 42", true},
        {"4294967295", true}, {"", false},  {"12a45", false},      {"abc", false},
        {"1e3", false},       {" ", false}, {"4294967296", false}, {"-2147483649", false},
    };
    for (const auto& [Text, Number] : Cases)
        EXPECT_EQ(IsIdFieldNumber(Text), Number) << "'" << Text << "'";
}

TEST_F(Rows, CheckInputStoresTheTableIntoTheDevice) {
    ReadDevice();
    Put(0, 1, "17");
    Put(1, 2, "включен");
    Put(3, 1, "2 ТАБЛО");  // list texts ignore letter case
    Put(4, 1, "сумма 4/2, цена 2/2");
    // Both cells are set by hand, because Put does not copy linked cells and CheckInput refuses
    // two different values in this row.
    Put(4, 2, "сумма 4/2, цена 2/2");
    // Hose 2 shows "недоступно" in row 3, so CheckInput has to empty this old text, not leave it
    // in place.
    Dev.Rk[1].Pars[0].Text = "stale";
    // An empty result means that the whole input was accepted.
    EXPECT_EQ(Table.CheckInput("-1"), "");
    EXPECT_EQ(Dev.ID, 4294967295u);
    EXPECT_EQ(Dev.Rk[0].Addr, 17);
    EXPECT_EQ(Dev.Rk[0].Mode, 1);
    EXPECT_EQ(Dev.Rk[1].Addr, 6);
    EXPECT_EQ(Dev.Rk[1].Mode, 1);
    EXPECT_EQ(Dev.Rk[0].Pars[0].Text, "2");
    EXPECT_EQ(Dev.Rk[0].Pars[1].Text, "7");
    EXPECT_EQ(Dev.Rk[1].Pars[0].Text, "");  // "недоступно" is not written
    EXPECT_EQ(Dev.Rk[1].Pars[1].Text, "7");
    EXPECT_EQ(Dev.Rk[0].Total, "123.45");  // the counter row stores nothing
}

TEST_F(Rows, CheckInputSkipsEmptyAndMissingValues) {
    ReadDevice();
    Put(3, 1, "---");
    // With both cells of the linked row empty, neither has a value to lend the other, so both are
    // stored empty. An empty address or mode would be refused instead.
    Put(4, 1, "");
    Put(4, 2, "");
    EXPECT_EQ(Table.CheckInput("12345"), "");
    EXPECT_EQ(Dev.ID, 12345u);
    EXPECT_EQ(Dev.Rk[0].Pars[0].Text, "");
    EXPECT_EQ(Dev.Rk[0].Pars[1].Text, "");
    EXPECT_EQ(Dev.Rk[0].Addr, 5);
    EXPECT_EQ(Dev.Rk[1].Mode, 0);
}

// Before any read (or after every cell was emptied) there is nothing to write, whatever the ID
// field holds; one cell with a text is a table, checked as always.
TEST_F(Rows, CheckInputOfAnEmptyTableSaysThereIsNothingToWrite) {
    const std::string Nothing = "Нечего записывать: конфигурация не считана и не открыта из файла";
    for (const char* Id : {"12345", "", "0", "12a45"}) {
        EXPECT_EQ(Table.CheckInput(Id), Nothing) << Id;
    }
    EXPECT_EQ(Dev.ID, 0u);  // nothing taken into the device
    Put(0, 2, "5");
    EXPECT_EQ(Table.CheckInput(""), "Введен некорректный ID-номер");
    EXPECT_EQ(Table.CheckInput("12345"), "'' is not a valid integer value");
}

// The version read goes with its device: an ID checked in for another device drops it, the same
// ID keeps it.
TEST_F(Rows, CheckInputKeepsTheVersionOnlyForTheSameId) {
    ReadDevice();
    Dev.ID = 12345;
    Dev.SoftVersion = "3.11";
    EXPECT_EQ(Table.CheckInput("12345"), "");
    EXPECT_EQ(Dev.SoftVersion, "3.11");
    EXPECT_EQ(Table.CheckInput("12346"), "");
    EXPECT_EQ(Dev.SoftVersion, "");
}

// One case: the ID text, the one cell to replace after a normal read, and the exact message
// expected.
struct TBadInput {
    std::string Id;
    int32_t Node;
    int32_t Hose;
    std::string Text;
    std::string Message;
};

TEST_F(Rows, CheckInputRefusesEveryBadInputWithItsMessage) {
    // The message for a bad value ends with the row's name on a second line, so the cases append
    // the name to this common part.
    const std::string BadValue = "Введено некорректное значение параметра\r\n";
    const std::string BadAddr = "Сетевой адрес должен быть числом от 1 до 255";
    // A bad ID is reported while the table is good. An address that does not read as a 32-bit
    // integer gets the conversion message; one that does but lies outside 1 to 255 gets the range
    // message.
    const TBadInput Cases[] = {
        {"", 0, 1, "5", "Введен некорректный ID-номер"},
        {"0", 0, 1, "5", "Введен некорректный ID-номер"},
        {"abc", 0, 1, "5", "Введен некорректный ID-номер"},
        {"4294967296", 0, 1, "5", "Введен некорректный ID-номер"},
        {"12345", 0, 1, "", "'' is not a valid integer value"},
        {"12345", 0, 1, "x5", "'x5' is not a valid integer value"},
        {"12345", 0, 2, "5.0", "'5.0' is not a valid integer value"},
        {"12345", 0, 2, "99999999999", "'99999999999' is not a valid integer value"},
        {"12345", 0, 1, "0", BadAddr},
        {"12345", 0, 1, "256", BadAddr},
        {"12345", 0, 2, "-1", BadAddr},
        {"12345", 0, 2, "261", BadAddr},  // would be sent as address 5
        {"12345", 1, 1, "Ошибка", "Не введен режим работы рукава"},
        {"12345", 1, 2, "", "Не введен режим работы рукава"},
        {"12345", 1, 1, "Включен", "Не введен режим работы рукава"},  // exact comparison
        {"12345", 3, 1, "RAW(3)", BadValue + "Количество табло на сторону"},
        {"12345", 3, 2, "3 табло", BadValue + "Количество табло на сторону"},
        {"12345", 4, 1, "1", BadValue + "Формат отображения суммы к оплате и цены"},
        {"12345", 4, 2, "RAW(0)", BadValue + "Формат отображения суммы к оплате и цены"},
    };
    for (const auto& C : Cases) {
        // Restores the cell replaced by the previous case, along with the addresses, modes and
        // values that CheckInput may have stored before it failed.
        ReadDevice();
        Put(C.Node, C.Hose, C.Text);
        EXPECT_EQ(Table.CheckInput(C.Id), C.Message)
            << "id '" << C.Id << "', row " << C.Node << " hose " << C.Hose << " '" << C.Text << "'";
    }
}

TEST_F(Rows, CheckInputAcceptsTheWholeAddressRange) {
    // Both ends of the range, then a leading space and a plus sign. The last text, "+9", is the
    // one whose stored address is compared after the loop.
    for (const char* Text : {"1", "255", " 42", "+9"}) {
        ReadDevice();
        Put(0, 2, Text);
        EXPECT_EQ(Table.CheckInput("1"), "") << Text;
    }
    EXPECT_EQ(Dev.Rk[1].Addr, 9);
}

TEST_F(Rows, CheckInputStopsAtTheFirstFailureKeepingWhatItStored) {
    ReadDevice();
    Put(0, 1, "9");
    // The only bad cell. The check goes row by row and stores as it goes, so ID 77 and address 9
    // are already in the device when hose 2's mode fails. The "2 табло" of row 3 is never
    // converted, and a refused input thus leaves the device partly updated.
    Put(1, 2, "Ошибка");
    Put(3, 1, "2 табло");
    EXPECT_EQ(Table.CheckInput("77"), "Не введен режим работы рукава");
    EXPECT_EQ(Dev.ID, 77u);
    EXPECT_EQ(Dev.Rk[0].Addr, 9);
    EXPECT_EQ(Dev.Rk[0].Pars[0].Text, "1");  // the value rows were not reached
}

}  // namespace

// "Формат отображения суммы к оплате и цены" is linked for edits, but the check takes each cell as
// it stands, whatever front end fills the table: two values (a device may hold them, and a read
// shows both) are written as they are, a cell left empty takes the other's, and a hose without
// the value ("---", "недоступно") is left out as ever.
TEST_F(Rows, TheLinkedRowIsCheckedCellByCell) {
    EXPECT_TRUE(Table.Rows[4].Linked);
    for (size_t n = 0; n < Table.Rows.size(); ++n) EXPECT_EQ(Table.Rows[n].Linked, n == 4) << n;
    const struct {
        std::string Hose1, Hose2;
        std::string Message;
        std::string Value1, Value2;  // what the write would send
    } Cases[] = {
        {"сумма 5/1, цена 2/2", "сумма 4/2, цена 2/2", "", "6", "7"},
        {"сумма 4/2, цена 2/2", "СУММА 4/2, ЦЕНА 2/2", "", "7", "7"},
        {"", "сумма 4/2, цена 2/2", "", "7", "7"},
        {"сумма 5/1, цена 2/2", "", "", "6", "6"},
        {"сумма 5/1, цена 2/2", "недоступно", "", "6", ""},
        {"---", "сумма 4/2, цена 2/2", "", "", "7"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Hose1 + " / " + C.Hose2);
        ReadDevice();
        Table.Rows[4].Cur = {C.Hose1, C.Hose2};
        EXPECT_EQ(Table.CheckInput("12345"), C.Message);
        if (!C.Message.empty()) continue;
        EXPECT_EQ(Dev.Rk[0].Pars[1].Text, C.Value1);
        EXPECT_EQ(Dev.Rk[1].Pars[1].Text, C.Value2);
    }
}

/*
 * Draws a growing, read-only log and handles its wrapping, scrolling, caret and selection. AddLine
 * stores the text, measures it once and adds its row count to each kept layout; the front layout,
 * made for the current width, translates between visual rows and lines. VisibleRows works out the
 * rows in sight from the scroll bar, and painting, PosAt and PointOf go through it, so they agree.
 * Positions are byte offsets into UTF-8 lines. A font change needs everything measured again, a
 * width change only a new or remembered layout. Explanation rows are left out of the layouts'
 * counts.
 */
#include "ui/uLogView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "common/uCommonUtils.h"
#include "protocol/uFrameExplain.h"

namespace kv {

namespace {

constexpr size_t kNone = size_t(-1);

// The code point at Pos of UTF-8 text and the offset after it; a stray byte stands alone.
char32_t DecodeAt(std::string_view Text, size_t Pos, size_t& Next) {
    Next = Pos;
    return NextCodePoint(Text, Next).value_or(U'\uFFFD');
}

size_t NextChar(std::string_view Text, size_t Pos) {
    size_t Next = Pos + 1;
    DecodeAt(Text, Pos, Next);
    return Next;
}

// Pos must be above 0. Steps back over continuation bytes, at most four bytes in all, then decodes
// forward to check that the character found really ends at Pos. For C3 A9 and Pos 2 it tries 0,
// whose character ends at 2, and returns it; where the decoding ends elsewhere, as with a stray
// byte, it goes back one byte only.
size_t PrevChar(std::string_view Text, size_t Pos) {
    size_t P = Pos - 1;
    while (P > 0 && (static_cast<unsigned char>(Text[P]) & 0xC0) == 0x80 && Pos - P < 4) --P;
    return NextChar(Text, P) == Pos ? P : Pos - 1;
}

QString Q(std::string_view Text) {
    return QString::fromUtf8(Text.data(), qsizetype(Text.size()));
}

}  // namespace

TLogView::TLogView(QWidget* Parent) : QAbstractScrollArea(Parent), Layouts(1) {
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setCursor(Qt::IBeamCursor);
    setBackgroundRole(QPalette::Base);
    viewport()->setBackgroundRole(QPalette::Base);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(),
            [this] { viewport()->update(); });
    MeasureAll();
}

// ---------------------------------------------------------------------------------------------
// Measuring and wrapping.

float TLogView::AdvanceOf(char32_t Code) const {
    // 0 in Advance means not measured yet. Though const, the method fills both caches, and
    // MeasureAll empties them when the font changes.
    if (Code < Advance.size() && Advance[Code] > 0) return Advance[Code];
    if (Code >= Advance.size()) {
        const auto Found = OtherAdvance.find(Code);
        if (Found != OtherAdvance.end()) return Found->second;
    }
    const QFontMetricsF Metrics(font());
    const char32_t One[1] = {Code};
    const auto Width = float(std::max(0.0, Metrics.horizontalAdvance(QString::fromUcs4(One, 1))));
    const float Stored = Width > 0 ? Width : 1e-3F;  // zero-width characters measured once
    if (Code < Advance.size())
        Advance[Code] = Stored;
    else
        OtherAdvance[Code] = Stored;
    return Stored;
}

// Adds up single-character advances, the same sums that WrapAt and ColumnAtX make, so wrapping and
// hit testing agree on where a character lies.
float TLogView::TextWidth(std::string_view Text) const {
    float Width = 0;
    for (size_t Pos = 0, Next = 0; Pos < Text.size(); Pos = Next) {
        const auto B = static_cast<unsigned char>(Text[Pos]);
        if (B < 0x80) {
            Width += Advance[B];  // measured in advance
            Next = Pos + 1;
        } else {
            Width += AdvanceOf(DecodeAt(Text, Pos, Next));
        }
    }
    return Width;
}

// Rounded up, so that a line of 300.2 pixels counts as 301 and is not taken to fit in 300. The cap
// keeps the value within uint16_t.
uint16_t TLogView::NaturalWidth(std::string_view Text) const {
    return uint16_t(std::min(65535.0F, std::ceil(TextWidth(Text))));
}

int TLogView::AvailableWidth() const {
    return std::max(1, viewport()->width() - 2 * kMargin);
}

int TLogView::RowHeight() const {
    return std::max(1, fontMetrics().lineSpacing());
}

// Text wrapped at Avail pixels: OnRow gets the offset of each row after the first. A row ends
// after the last blank that fits, else before the character that does not; blanks at a row's end
// hang over the edge.
template <typename F>
void TLogView::WrapAt(std::string_view Text, float Avail, F&& OnRow) const {
    // With characters 10 wide and Avail 40, "ab cd" breaks at d, which would end at 50: LastBreak
    // is 3, so the new row starts at c, and X is set to the width of c, already passed, before d
    // is added.
    size_t RowStart = 0, LastBreak = kNone;
    float X = 0;
    for (size_t Pos = 0, Next = 0; Pos < Text.size(); Pos = Next) {
        const auto B = static_cast<unsigned char>(Text[Pos]);
        float W = 0;
        if (B < 0x80) {
            W = Advance[B];
            Next = Pos + 1;
            if (B == ' ') {
                X += W;
                LastBreak = Next;
                continue;
            }
        } else {
            W = AdvanceOf(DecodeAt(Text, Pos, Next));
        }
        // Pos > RowStart gives each row at least one character, so a view narrower than a
        // character still moves on.
        if (X + W > Avail && Pos > RowStart) {
            RowStart = LastBreak != kNone && LastBreak > RowStart ? LastBreak : Pos;
            OnRow(RowStart);
            X = TextWidth(Text.substr(RowStart, Pos - RowStart));
            LastBreak = kNone;
        }
        X += W;
    }
}

std::vector<size_t> TLogView::Wrap(std::string_view Text) const {
    std::vector<size_t> Starts{0};
    WrapAt(Text, float(AvailableWidth()), [&](size_t Start) { Starts.push_back(Start); });
    return Starts;
}

// A line no wider than the view is one row, known from its width: only the wider ones are
// wrapped.
size_t TLogView::CountRows(size_t Index, int Width) const {
    if (Widths[Index] <= Width) return 1;
    size_t Rows = 1;
    WrapAt(Store.Line(Index), float(Width), [&](size_t) { ++Rows; });
    return Rows;
}

std::vector<size_t> TLogView::RowStarts(size_t Index) const {
    // The same test as in CountRows; the two must agree, or the row numbers in the layout would
    // not match the rows drawn.
    if (Widths[Index] <= AvailableWidth()) return {0};
    return Wrap(Store.Line(Index));
}

void TLogView::TLayout::Add(size_t Count) {
    // Before gets the rows counted so far at each block's first line, before this line is added,
    // so FirstRowOf and LineAtRow add up at most one block.
    if (Rows.size() % kBlockLines == 0) Before.push_back(TotalRows);
    // 255 in Rows is a mark that the true count is in Big, so 255 itself goes there too: a line of
    // 300 rows stores 255 and Big holds 300.
    if (Count >= 255) Big[Rows.size()] = Count;
    Rows.push_back(uint8_t(std::min<size_t>(Count, 255)));
    TotalRows += Count;
}

size_t TLogView::TLayout::RowsOf(size_t Index) const {
    return Rows[Index] == 255 ? Big.at(Index) : Rows[Index];
}

// A new width costs one comparison per line plus the wrapping of the lines wider than it; the
// last widths used are kept, so going back to one of them costs nothing.
void TLogView::Relayout() {
    const int Width = AvailableWidth();
    if (Layouts.front().Width != Width) {
        const auto Known = std::find_if(Layouts.begin(), Layouts.end(),
                                        [&](const TLayout& L) { return L.Width == Width; });
        if (Known != Layouts.end()) {
            // A remembered layout is up to date because AddLine extends each kept one; moving it
            // to the front makes it the current one.
            std::rotate(Layouts.begin(), Known, Known + 1);
        } else {
            TLayout L;
            L.Width = Width;
            L.Rows.reserve(Widths.size());
            for (size_t I = 0; I < Widths.size(); ++I) L.Add(CountRows(I, Width));
            // Drops the one used longest ago, as the list is in order of last use; four are kept
            // at most.
            if (Layouts.size() >= 4) Layouts.pop_back();
            Layouts.insert(Layouts.begin(), std::move(L));
        }
    }
    // Also needed when the width is unchanged, since the height decides how many rows fit.
    UpdateScrollBar();
}

// The order matters: the ASCII advances first, as TextWidth reads them without a check, then the
// lines' widths, then a layout from those widths. Kept layouts are thrown away because their
// counts belong to the old font.
void TLogView::MeasureAll() {
    Advance.fill(0);
    OtherAdvance.clear();
    for (char32_t C = 0; C < 0x80; ++C) AdvanceOf(C);
    for (size_t I = 0; I < Widths.size(); ++I) Widths[I] = NaturalWidth(Store.Line(I));
    Layouts.assign(1, TLayout());
    Relayout();
}

void TLogView::UpdateScrollBar() {
    QScrollBar* Bar = verticalScrollBar();
    // The bar counts visual rows, not pixels: with 100 rows and 30 that fit, it runs from 0 to 70.
    const int Visible = std::max(1, viewport()->height() / RowHeight());
    const auto Max = int(std::min<size_t>(
        RowCount() > size_t(Visible) ? RowCount() - size_t(Visible) : 0, size_t(INT32_MAX)));
    Bar->setRange(0, Max);
    Bar->setPageStep(Visible);
    Bar->setSingleStep(1);
}

size_t TLogView::FirstRowOf(size_t Index) const {
    const TLayout& L = Layouts.front();
    const size_t Block = Index / TLayout::kBlockLines;
    size_t Row = L.Before[Block];
    for (size_t I = Block * TLayout::kBlockLines; I < Index; ++I) Row += L.RowsOf(I);
    return Row;
}

size_t TLogView::RowsOf(size_t Index) const {
    return Layouts.front().RowsOf(Index);
}

void TLogView::LineAtRow(size_t Row, size_t& Index, size_t& SubRow) const {
    const TLayout& L = Layouts.front();
    // The last block starting at or before Row, then line by line.
    const size_t Block =
        size_t(std::upper_bound(L.Before.begin(), L.Before.end(), Row) - L.Before.begin()) - 1;
    size_t First = L.Before[Block];
    for (Index = Block * TLayout::kBlockLines; Index + 1 < L.Rows.size(); ++Index) {
        const size_t Rows = L.RowsOf(Index);
        if (Row < First + Rows) break;
        First += Rows;
    }
    SubRow = std::min(Row - First, L.RowsOf(Index) - 1);
}

// ---------------------------------------------------------------------------------------------
// Lines, text and selection.

void TLogView::AddLine(std::string_view Line) {
    // The new line is counted at each layout's own width, so the front layout must already be the
    // one for the present width.
    if (Layouts.front().Width != AvailableWidth()) Relayout();
    Store.Add(Line);
    Widths.push_back(NaturalWidth(Line));
    for (TLayout& L : Layouts) L.Add(CountRows(Widths.size() - 1, L.Width));
    // The caret moves to the end of the new line and any selection is dropped; the view then
    // scrolls to the bottom, wherever the user was.
    CaretPos = AnchorPos = {Store.Count() - 1, Line.size()};
    UpdateScrollBar();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    viewport()->update();
}

void TLogView::clear() {
    Store.Clear();
    std::vector<uint16_t>().swap(Widths);
    Layouts.clear();  // assigning would keep the first layout's arrays
    Layouts.emplace_back();
    decltype(ExplainCache)().swap(ExplainCache);  // its buckets too
    Relayout();
    CaretPos = AnchorPos = {};
    UpdateScrollBar();
    viewport()->update();
}

size_t TLogView::MemoryUsed() const {
    size_t Total = Store.MemoryUsed() + Widths.capacity() * sizeof(uint16_t) +
                   Layouts.capacity() * sizeof(TLayout) +
                   ExplainCache.bucket_count() * sizeof(void*);
    for (const TLayout& L : Layouts)
        Total += L.Rows.capacity() + L.Before.capacity() * sizeof(size_t) +
                 L.Big.size() * 4 * sizeof(size_t);  // a node: key, count, link, hash
    for (const auto& Entry : ExplainCache)
        Total += sizeof(Entry) + sizeof(void*) + Entry.second.Text.capacity();
    return Total;
}

void TLogView::selectAll() {
    if (Store.Count() == 0) return;
    AnchorPos = {};
    CaretPos = {Store.Count() - 1, Store.Line(Store.Count() - 1).size()};
    viewport()->update();
}

// Both places must lie within their lines: ForEachSelected cuts with substr, which throws for a
// column past the end.
void TLogView::Select(TTextPos From, TTextPos To) {
    AnchorPos = From;
    CaretPos = To;
    viewport()->update();
}

// Calls Piece with each piece of the selected text in order: parts of lines and "\n" between.
template <typename F>
void TLogView::ForEachSelected(F&& Piece) const {
    if (!HasSelection()) return;
    const TTextPos From = std::min(CaretPos, AnchorPos), To = std::max(CaretPos, AnchorPos);
    if (From.Line == To.Line) {
        Piece(Store.Line(From.Line).substr(From.Column, To.Column - From.Column));
        return;
    }
    Piece(Store.Line(From.Line).substr(From.Column));
    for (size_t I = From.Line + 1; I < To.Line; ++I) {
        Piece("\n");
        Piece(Store.Line(I));
    }
    Piece("\n");
    Piece(Store.Line(To.Line).substr(0, To.Column));
}

std::string TLogView::SelectedText() const {
    size_t Size = 0;
    ForEachSelected([&](std::string_view Piece) { Size += Piece.size(); });
    std::string Out;
    Out.reserve(Size);
    ForEachSelected([&](std::string_view Piece) { Out += Piece; });
    return Out;
}

// The selection as UTF-16 in one pass: ASCII pieces widened in place, others decoded.
QString TLogView::SelectedWideText() const {
    size_t Size = 0;
    ForEachSelected([&](std::string_view Piece) { Size += Piece.size(); });
    QString Out(qsizetype(Size), Qt::Uninitialized);  // UTF-8 never has fewer bytes than UTF-16
    QChar* At = Out.data();                           // has units
    ForEachSelected([&](std::string_view Piece) {
        // Each byte is widened at once, on the guess that the piece is ASCII. If it is not, the
        // decoded text is written over the same place and At moves by its own length: C3 A9 first
        // fills two units, then one.
        bool Ascii = true;
        for (size_t I = 0; I < Piece.size(); ++I) {
            const auto B = static_cast<unsigned char>(Piece[I]);
            Ascii &= B < 0x80;
            At[I] = QChar(B);
        }
        if (Ascii) {
            At += Piece.size();
            return;
        }
        const QString Wide = Q(Piece);
        std::copy(Wide.constBegin(), Wide.constEnd(), At);
        At += Wide.size();
    });
    Out.truncate(At - Out.constData());
    return Out;
}

void TLogView::copy() const {
    if (!HasSelection()) return;
    const QString Text = SelectedWideText();
    if (Text.isEmpty()) return;
    QGuiApplication::clipboard()->setText(Text);
}

QString TLogView::toPlainText() const {
    std::string Out;
    Out.reserve(Store.TextBytes() + Store.Count());
    Store.AppendText(Out, 0, Store.Count(), "\n", false);
    return Q(Out);
}

// ---------------------------------------------------------------------------------------------
// Explanations.

std::vector<std::string_view> TLogView::TextLines(std::string_view Text) {
    // The pieces point into Text, which must outlive them. A final line break adds no empty piece,
    // while one in the middle can: "a\n\nb\n" gives a, an empty piece and b.
    std::vector<std::string_view> Lines;
    for (size_t Begin = 0; Begin < Text.size();) {
        size_t End = Text.find('\n', Begin);
        if (End == std::string_view::npos) End = Text.size();
        Lines.push_back(Text.substr(Begin, End - Begin));
        Begin = End + 1;
    }
    return Lines;
}

size_t TLogView::RequestBefore(size_t Index) const {
    // Looks back for the nearest request line. A line already explained ends the search: it is not
    // a request itself, and nothing between it and Index is one, so its stored answer, kNone
    // included, holds here too.
    for (size_t I = Index; I-- > 0;) {
        if (IsRequestLogLine(Store.Line(I))) return I;
        const auto Known = ExplainCache.find(I);
        if (Known != ExplainCache.end()) return Known->second.Request;
    }
    return kNone;
}

// The reference points into the cache and may die with the next call, which can empty it.
const TLogView::TExplained& TLogView::Explained(size_t Index) const {
    const auto Known = ExplainCache.find(Index);
    if (Known != ExplainCache.end()) return Known->second;
    if (ExplainCache.size() > 4096) ExplainCache.clear();  // only what is in sight is kept
    TExplained E{std::string(), RequestBefore(Index)};
    const std::string_view Line = Store.Line(Index);
    if (Explain && !Line.empty())
        E.Text = Explain(Line, E.Request == kNone ? std::string_view() : Store.Line(E.Request));
    return ExplainCache.emplace(Index, std::move(E)).first->second;
}

void TLogView::SetShowExplanations(bool On) {
    ShowExplain = On;
    ExplainCache.clear();
    viewport()->update();
}

// ---------------------------------------------------------------------------------------------
// Rows in sight and painting.

std::vector<TLogView::TRow> TLogView::RowsOfLine(size_t Index) const {
    std::vector<TRow> Rows;
    const std::string_view Text = Store.Line(Index);
    const std::vector<size_t> Starts = RowStarts(Index);
    for (size_t R = 0; R < Starts.size(); ++R)
        Rows.push_back(
            {Index, Starts[R], R + 1 < Starts.size() ? Starts[R + 1] : Text.size(), false, {}, 0});
    if (!ShowExplain || !Explain) return Rows;
    const std::string& Said = Explained(Index).Text;
    for (const std::string_view Piece : TextLines(Said)) {
        const std::vector<size_t> PieceStarts = Wrap(Piece);
        for (size_t R = 0; R < PieceStarts.size(); ++R) {
            const size_t To = R + 1 < PieceStarts.size() ? PieceStarts[R + 1] : Piece.size();
            Rows.push_back({Index, 0, 0, true,
                            std::string(Piece.substr(PieceStarts[R], To - PieceStarts[R])), 0});
        }
    }
    return Rows;
}

// From the scroll bar's row down; at the bottom the last line's last row ends at the view's
// bottom, so the newest line is fully in sight with explanations shown as well.
std::vector<TLogView::TRow> TLogView::VisibleRows() const {
    std::vector<TRow> Rows;
    if (Store.Count() == 0) return Rows;
    const int H = RowHeight(), Height = viewport()->height();
    const QScrollBar* Bar = verticalScrollBar();
    // At the bottom the rows are gathered upwards from the last one. With a height of 100 and rows
    // of 30, four are taken, at 70, 40, 10 and -20, the top one being cut off. If the lines run
    // out before the view is full, the layout from the top, below, is used.
    if (Bar->value() == Bar->maximum() && Bar->maximum() > 0) {
        std::vector<TRow> Reversed;
        int Used = 0;
        for (size_t I = Store.Count(); I-- > 0 && Used < Height;) {
            std::vector<TRow> Line = RowsOfLine(I);
            for (auto R = Line.rbegin(); R != Line.rend() && Used < Height; ++R) {
                Reversed.push_back(std::move(*R));
                Used += H;
            }
        }
        if (Used >= Height) {
            int Top = Height;
            for (TRow& R : Reversed) R.Top = (Top -= H);
            Rows.assign(std::make_move_iterator(Reversed.rbegin()),
                        std::make_move_iterator(Reversed.rend()));
            return Rows;
        }
    }
    size_t Index = 0, SubRow = 0;
    LineAtRow(size_t(Bar->value()), Index, SubRow);
    int Top = 0;
    for (; Index < Store.Count() && Top < Height; ++Index, SubRow = 0) {
        std::vector<TRow> Line = RowsOfLine(Index);
        for (size_t R = SubRow; R < Line.size() && Top < Height; ++R, Top += H) {
            Line[R].Top = Top;
            Rows.push_back(std::move(Line[R]));
        }
    }
    return Rows;
}

double TLogView::XOf(std::string_view Text, size_t Begin, size_t Column) const {
    return kMargin + TextWidth(Text.substr(Begin, Column - Begin));
}

// A point in the left half of a character gives the place before it, one in the right half the
// place after it: with one-byte characters 10 wide, 14 pixels past the margin gives column 1 and
// 16 gives column 2.
size_t TLogView::ColumnAtX(std::string_view Text, size_t Begin, size_t End, double X) const {
    double At = kMargin;
    for (size_t Pos = Begin, Next = Begin; Pos < End; Pos = Next) {
        const float W = AdvanceOf(DecodeAt(Text, Pos, Next));
        if (X < At + W / 2) return Pos;
        At += W;
    }
    return End;
}

void TLogView::paintEvent(QPaintEvent*) {
    QPainter Painter(viewport());
    const QPalette& P = palette();
    const int H = RowHeight(), Ascent = fontMetrics().ascent();
    const TTextPos From = std::min(CaretPos, AnchorPos), To = std::max(CaretPos, AnchorPos);
    const QColor Grey = P.color(QPalette::Disabled, QPalette::Text);
    for (const TRow& Row : VisibleRows()) {
        const int Base = Row.Top + Ascent;
        if (Row.Explanation) {
            Painter.setPen(Grey);
            Painter.drawText(kMargin, Base, Q(Row.Text));
            continue;
        }
        const std::string_view Text = Store.Line(Row.Line);
        // The selected part of this row, [SelBegin, SelEnd).
        size_t SelBegin = Row.End, SelEnd = Row.End;
        if (HasSelection() && From.Line <= Row.Line && Row.Line <= To.Line) {
            // Clamped to the row, so a selection that misses this row gives an empty range at one
            // of its ends, and the three pieces drawn below still cover the row exactly once.
            SelBegin = std::clamp(From.Line == Row.Line ? From.Column : 0, Row.Begin, Row.End);
            SelEnd = std::clamp(To.Line == Row.Line ? To.Column : Text.size(), Row.Begin, Row.End);
        }
        const double X1 = XOf(Text, Row.Begin, SelBegin), X2 = XOf(Text, Row.Begin, SelEnd);
        // True on the last row of a line when the selection goes on into the next line; the
        // highlight is then one blank wider, which makes a selected empty line visible.
        const bool LineBreakSelected =
            HasSelection() && Row.End == Text.size() && From.Line <= Row.Line && Row.Line < To.Line;
        if (SelEnd > SelBegin || LineBreakSelected) {
            const double Right = LineBreakSelected ? X2 + AdvanceOf(U' ') : X2;
            Painter.fillRect(QRectF(X1, Row.Top, Right - X1, H), P.color(QPalette::Highlight));
        }
        Painter.setPen(P.color(QPalette::Text));
        Painter.drawText(QPointF(kMargin, Base), Q(Text.substr(Row.Begin, SelBegin - Row.Begin)));
        Painter.setPen(P.color(QPalette::HighlightedText));
        Painter.drawText(QPointF(X1, Base), Q(Text.substr(SelBegin, SelEnd - SelBegin)));
        Painter.setPen(P.color(QPalette::Text));
        Painter.drawText(QPointF(X2, Base), Q(Text.substr(SelEnd, Row.End - SelEnd)));
        // The end of a wrapped row is also the start of the next; the caret is drawn on the next
        // one, and only a line's last row owns its own end.
        const bool CaretHere =
            CaretPos.Line == Row.Line && CaretPos.Column >= Row.Begin &&
            (CaretPos.Column < Row.End || (CaretPos.Column == Row.End && Row.End == Text.size()));
        if (CaretHere && hasFocus()) {
            const double X = XOf(Text, Row.Begin, CaretPos.Column);
            Painter.fillRect(QRectF(X, Row.Top, 1, H), P.color(QPalette::Text));
        }
    }
}

TTextPos TLogView::PosAt(QPoint At) const {
    const std::vector<TRow> Rows = VisibleRows();
    if (Rows.empty()) return {};
    const TRow* Hit = nullptr;
    // Explanation rows are passed over: a point on one goes to the last text row above it, or to
    // the first text row in view if there is none above.
    for (const TRow& R : Rows) {
        if (R.Explanation) continue;
        if (!Hit || R.Top <= At.y()) Hit = &R;
        if (R.Top <= At.y() && At.y() < R.Top + RowHeight()) break;
    }
    if (!Hit) return {Rows.front().Line, 0};
    // Reached when a drag leaves the view at the top: the caret goes to the start of the first
    // text row.
    if (At.y() < Rows.front().Top) return {Hit->Line, Hit->Begin};
    const std::string_view Text = Store.Line(Hit->Line);
    size_t Column = ColumnAtX(Text, Hit->Begin, Hit->End, At.x());
    // A wrapped row's end is the next row's start: the caret stays on this row's last character.
    if (Column == Hit->End && Hit->End < Text.size()) Column = PrevChar(Text, Hit->End);
    return {Hit->Line, Column};
}

QPoint TLogView::PointOf(TTextPos Pos) const {
    for (const TRow& R : VisibleRows()) {
        if (R.Explanation || R.Line != Pos.Line) continue;
        const std::string_view Text = Store.Line(R.Line);
        if (Pos.Column >= R.Begin && (Pos.Column < R.End || R.End == Text.size()))
            return {int(std::lround(XOf(Text, R.Begin, Pos.Column))), R.Top};
    }
    return {-1, -1};
}

// ---------------------------------------------------------------------------------------------
// Keyboard and mouse.

void TLogView::MoveCaret(TTextPos To, bool KeepAnchor) {
    CaretPos = To;
    if (!KeepAnchor) AnchorPos = To;
    EnsureCaretVisible();
    viewport()->update();
}

void TLogView::EnsureCaretVisible() {
    if (Store.Count() == 0) return;
    const std::vector<size_t> Starts = RowStarts(CaretPos.Line);
    size_t Sub = 0;
    while (Sub + 1 < Starts.size() && Starts[Sub + 1] <= CaretPos.Column) ++Sub;
    const size_t Row = FirstRowOf(CaretPos.Line) + Sub;
    QScrollBar* Bar = verticalScrollBar();
    const int Visible = std::max(1, viewport()->height() / RowHeight());
    // Scrolls as little as possible: with the bar at 10 and 5 rows fitting, row 14 moves nothing,
    // and row 15 sets the bar to 11.
    if (Row < size_t(Bar->value()))
        Bar->setValue(int(Row));
    else if (Row >= size_t(Bar->value()) + size_t(Visible))
        Bar->setValue(int(Row) - Visible + 1);
}

// The place Rows visual rows above (negative) or below, at the same distance from the left.
TTextPos TLogView::Vertical(TTextPos From, int Rows) const {
    std::vector<size_t> Starts = RowStarts(From.Line);
    size_t Sub = 0;
    while (Sub + 1 < Starts.size() && Starts[Sub + 1] <= From.Column) ++Sub;
    const std::string_view FromText = Store.Line(From.Line);
    // The distance from the left is taken anew from From on each call, so passing through a short
    // line moves the caret left for good.
    const double X = XOf(FromText, Starts[Sub], From.Column);
    size_t Row = FirstRowOf(From.Line) + Sub;
    if (Rows < 0) {
        // From the first row a move up goes to the very start, and from the last a move down goes
        // to the very end; a longer move from elsewhere is held at the first or last row.
        if (Row == 0) return {0, 0};
        Row = Row >= size_t(-Rows) ? Row - size_t(-Rows) : 0;
    } else {
        if (Row + 1 >= RowCount()) return {Store.Count() - 1, Store.Line(Store.Count() - 1).size()};
        Row = std::min(RowCount() - 1, Row + size_t(Rows));
    }
    size_t Index = 0, SubRow = 0;
    LineAtRow(Row, Index, SubRow);
    Starts = RowStarts(Index);
    const std::string_view Text = Store.Line(Index);
    const size_t End = SubRow + 1 < Starts.size() ? Starts[SubRow + 1] : Text.size();
    size_t Column = ColumnAtX(Text, Starts[SubRow], End, X);
    if (Column == End && End < Text.size()) Column = PrevChar(Text, End);
    return {Index, Column};
}

void TLogView::keyPressEvent(QKeyEvent* Event) {
    if (Event == QKeySequence::Copy) {
        copy();
        return;
    }
    if (Event == QKeySequence::SelectAll) {
        selectAll();
        return;
    }
    if (Store.Count() == 0) {
        QAbstractScrollArea::keyPressEvent(Event);
        return;
    }
    const bool Shift = Event->modifiers() & Qt::ShiftModifier;
    const bool Ctrl = Event->modifiers() & Qt::ControlModifier;
    const std::string_view Text = Store.Line(CaretPos.Line);
    const size_t Last = Store.Count() - 1;
    // One row less than fits, so a page step keeps a row of the old view in sight.
    const int Page = std::max(1, viewport()->height() / RowHeight() - 1);
    TTextPos To = CaretPos;
    switch (Event->key()) {
        case Qt::Key_Left:
            if (To.Column > 0)
                To.Column = PrevChar(Text, To.Column);
            else if (To.Line > 0)
                To = {To.Line - 1, Store.Line(To.Line - 1).size()};
            break;
        case Qt::Key_Right:
            if (To.Column < Text.size())
                To.Column = NextChar(Text, To.Column);
            else if (To.Line < Last)
                To = {To.Line + 1, 0};
            break;
        case Qt::Key_Up:
            To = Vertical(To, -1);
            break;
        case Qt::Key_Down:
            To = Vertical(To, 1);
            break;
        case Qt::Key_PageUp:
            To = Vertical(To, -Page);
            break;
        case Qt::Key_PageDown:
            To = Vertical(To, Page);
            break;
        case Qt::Key_Home:
            To = Ctrl ? TTextPos{} : TTextPos{To.Line, 0};
            break;
        case Qt::Key_End:
            To = Ctrl ? TTextPos{Last, Store.Line(Last).size()} : TTextPos{To.Line, Text.size()};
            break;
        default:
            QAbstractScrollArea::keyPressEvent(Event);  // nothing else: the view is read-only
            return;
    }
    MoveCaret(To, Shift);
}

void TLogView::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(Event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    if (Store.Count() == 0) return;
    CaretPos = PosAt(Event->position().toPoint());
    if (!(Event->modifiers() & Qt::ShiftModifier)) AnchorPos = CaretPos;
    viewport()->update();
}

void TLogView::mouseMoveEvent(QMouseEvent* Event) {
    if (!(Event->buttons() & Qt::LeftButton) || Store.Count() == 0) return;
    const QPoint At = Event->position().toPoint();
    QScrollBar* Bar = verticalScrollBar();
    // Scrolled first, so PosAt below works with the rows now in view. Each move event past an edge
    // scrolls by one row.
    if (At.y() < 0) Bar->setValue(Bar->value() - 1);  // dragging past an edge scrolls
    if (At.y() >= viewport()->height()) Bar->setValue(Bar->value() + 1);
    CaretPos = PosAt(At);
    viewport()->update();
}

void TLogView::mouseDoubleClickEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton || Store.Count() == 0) return;
    // The word under the mouse: the run of characters between blanks.
    const TTextPos At = PosAt(Event->position().toPoint());
    const std::string_view Text = Store.Line(At.Line);
    // Only the blank ends a word, and comparing bytes is enough, as the blank's code does not
    // occur inside a longer UTF-8 character. In "ab cd" column 4 selects 3 to 5; between two
    // blanks the selection is empty.
    size_t Begin = At.Column, End = At.Column;
    while (Begin > 0 && Text[Begin - 1] != ' ') --Begin;
    while (End < Text.size() && Text[End] != ' ') ++End;
    Select({At.Line, Begin}, {At.Line, End});
}

void TLogView::resizeEvent(QResizeEvent* Event) {
    QAbstractScrollArea::resizeEvent(Event);
    const QScrollBar* Bar = verticalScrollBar();
    // Read before Relayout, which changes the bar's range; a view at the end stays at the end,
    // others keep their row number as far as the new range allows.
    const bool AtEnd = Bar->value() == Bar->maximum();
    Relayout();
    if (AtEnd) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TLogView::changeEvent(QEvent* Event) {
    QAbstractScrollArea::changeEvent(Event);
    if (Event->type() == QEvent::FontChange) MeasureAll();
}

}  // namespace kv

// The terminal's log view: read-only, wraps long lines at its width, lays out and paints only the
// lines in sight, over a compact store of every line.
#pragma once

#include <QAbstractScrollArea>
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/uLogStore.h"

namespace kv {

// A place in the log: a line and a byte offset in its UTF-8 text.
struct TTextPos {
    size_t Line = 0;
    size_t Column = 0;
    auto operator<=>(const TTextPos&) const = default;
};

// The view over the store; one visual row per wrapped piece of a line, explanations in grey
// under their line (never part of the log's text).
class TLogView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TLogView(QWidget* Parent);

    void AddLine(std::string_view Line);  // the caret to the end, the newest line into view
    void clear();
    void selectAll();
    void copy() const;  // the selection to the clipboard, when there is one

    size_t LineCount() const { return Store.Count(); }
    std::string_view Line(size_t Index) const { return Store.Line(Index); }
    const TLogStore& Lines() const { return Store; }
    size_t MemoryUsed() const;    // about what the lines take on the heap: store, widths, layouts
    QString toPlainText() const;  // every line, separated by "\n"

    TTextPos Caret() const { return CaretPos; }
    TTextPos Anchor() const { return AnchorPos; }
    bool HasSelection() const { return CaretPos != AnchorPos; }
    void Select(TTextPos From, TTextPos To);  // the anchor at From, the caret at To
    std::string SelectedText() const;         // lines separated by "\n"
    QString SelectedWideText() const;         // the same as UTF-16

    // The wrapped rows of all lines at the current width, and the byte offsets at which the rows
    // of line Index begin.
    size_t RowCount() const { return Layouts.front().TotalRows; }
    std::vector<size_t> RowStarts(size_t Index) const;
    // The place nearest to a point of the viewport.
    TTextPos PosAt(QPoint At) const;
    QPoint PointOf(TTextPos Pos) const;  // the caret's top left in the viewport (-1,-1 off view)

    // The explanation of a line (empty: none) and whether they are shown.
    std::function<std::string(std::string_view Line, std::string_view Request)> Explain;
    void SetShowExplanations(bool On);
    bool ShowExplanations() const { return ShowExplain; }
    // An explanation's lines (it may hold "\n"); an empty text has none.
    static std::vector<std::string_view> TextLines(std::string_view Text);

    // One painted row: a piece [Begin, End) of a line, or a row of its explanation.
    struct TRow {
        size_t Line = 0;
        size_t Begin = 0, End = 0;
        bool Explanation = false;
        std::string Text;  // the explanation row's text
        int Top = 0;
    };
    std::vector<TRow> VisibleRows() const;  // top to bottom, as painted

    static constexpr int kMargin = 4;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;

private:
    // The rows of every line at one width: a byte a line (255: the count is in Big), and the
    // rows before each block of kBlockLines lines.
    struct TLayout {
        static constexpr size_t kBlockLines = 1024;
        int Width = -1;
        std::vector<uint8_t> Rows;
        std::vector<size_t> Before;
        std::unordered_map<size_t, size_t> Big;
        size_t TotalRows = 0;
        void Add(size_t Count);
        size_t RowsOf(size_t Index) const;
    };
    struct TExplained {
        std::string Text;
        size_t Request;  // the latest request line before it, or npos
    };

    TLogStore Store;
    std::vector<uint16_t> Widths;  // each line's width on one row, in pixels (saturated)
    mutable std::array<float, 0x500> Advance{};  // by code point; 0 = not measured yet
    mutable std::unordered_map<char32_t, float> OtherAdvance;
    std::vector<TLayout> Layouts;  // the current width's first, then the last ones used
    TTextPos CaretPos, AnchorPos;
    bool ShowExplain = false;
    mutable std::unordered_map<size_t, TExplained> ExplainCache;

    float AdvanceOf(char32_t Code) const;
    float TextWidth(std::string_view Text) const;
    uint16_t NaturalWidth(std::string_view Text) const;
    int AvailableWidth() const;
    int RowHeight() const;
    template <typename F>
    void WrapAt(std::string_view Text, float Avail, F&& OnRow) const;
    std::vector<size_t> Wrap(std::string_view Text) const;
    size_t CountRows(size_t Index, int Width) const;
    void Relayout();
    void MeasureAll();
    void UpdateScrollBar();
    size_t FirstRowOf(size_t Index) const;
    size_t RowsOf(size_t Index) const;
    void LineAtRow(size_t Row, size_t& Index, size_t& SubRow) const;
    std::vector<TRow> RowsOfLine(size_t Index) const;
    template <typename F>
    void ForEachSelected(F&& Piece) const;
    size_t RequestBefore(size_t Index) const;
    const TExplained& Explained(size_t Index) const;
    void MoveCaret(TTextPos To, bool KeepAnchor);
    void EnsureCaretVisible();
    TTextPos Vertical(TTextPos From, int Rows) const;
    size_t ColumnAtX(std::string_view Text, size_t Begin, size_t End, double X) const;
    double XOf(std::string_view Text, size_t Begin, size_t Column) const;
};

}  // namespace kv

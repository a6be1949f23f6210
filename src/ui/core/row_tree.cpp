/*
 * Shows rows of text in a wxDataViewCtrl through one of two models, chosen at construction, each
 * holding its own RowTree. A tree's item carries the address of its Row, while a list's item
 * stands for a row number, so an item has to be read in the way of the shape that made it. Rows
 * are built with add, handed over whole by Replace and then changed in place by SetRowTexts.
 * Replace frees the old rows, so no pointer to them, and no tree item made from one, may be used
 * afterwards.
 */
#include "ui/core/row_tree.h"

namespace orvane::ui {

RowTree::Row* RowTree::add(Row* parent, std::vector<wxString> texts, wxClientData* data) {
    auto row = std::make_unique<Row>();
    row->texts = std::move(texts);
    row->data.reset(data);
    row->parent = parent;
    auto& siblings = parent ? parent->children : top_;
    siblings.push_back(std::move(row));
    // Each row has its own allocation, so this pointer stays good while siblings are added and
    // after the whole RowTree is moved into a model.
    return siblings.back().get();
}

namespace {

wxString text_of(const RowTree::Row* row, unsigned col) {
    // A row holding only {"Rake"} gives an empty text for column 1, as a null row does for any
    // column.
    return row && col < row->texts.size() ? row->texts[col] : wxString();
}

}  // namespace

// ---- tree -----------------------------------------------------------------------------------------

void RowTreeModel::Replace(RowTree rows) {
    // The view lets go of every row before they are freed.
    BeforeReset();
    // The old rows live until the function returns, and so outlast AfterReset.
    RowTree old = std::move(rows_);
    rows_ = std::move(rows);
    AfterReset();
}

void RowTreeModel::SetTexts(const wxDataViewItem& item, std::vector<wxString> texts) {
    RowTree::Row* row = RowOf(item);
    // The root item has no row, and equal texts end here, before the view is told anything.
    if (!row || row->texts == texts) return;
    row->texts = std::move(texts);
    ItemChanged(item);
}

void RowTreeModel::GetValue(wxVariant& value, const wxDataViewItem& item, unsigned int col) const {
    value = text_of(RowOf(item), col);
}

wxDataViewItem RowTreeModel::GetParent(const wxDataViewItem& item) const {
    const RowTree::Row* row = RowOf(item);
    // A top row's null parent becomes the invalid item, which stands for the invisible root.
    return ItemOf(row ? row->parent : nullptr);
}

bool RowTreeModel::IsContainer(const wxDataViewItem& item) const {
    const RowTree::Row* row = RowOf(item);
    // The root is a container even while the tree is empty; a row is one only while it has
    // children.
    return !row || !row->children.empty();
}

unsigned int RowTreeModel::GetChildren(const wxDataViewItem& item, wxDataViewItemArray& children) const {
    const RowTree::Row* row = RowOf(item);
    const auto& list = row ? row->children : rows_.top();
    children.reserve(children.size() + list.size());
    // Items go after whatever the array already holds, while the returned count covers only the
    // ones added here.
    for (const auto& child : list) children.push_back(ItemOf(child.get()));
    return static_cast<unsigned int>(list.size());
}

// ---- list -----------------------------------------------------------------------------------------

void RowListModel::Replace(RowTree rows) {
    // Freed once the view has the new count; until then a row past the end reads as empty.
    RowTree old = std::move(rows_);
    rows_ = std::move(rows);
    Reset(static_cast<unsigned>(rows_.top().size()));
}

void RowListModel::SetTexts(unsigned row, std::vector<wxString> texts) {
    // The vector is const here but the rows its pointers lead to are not, so texts can be replaced
    // in place.
    const auto& top = rows_.top();
    if (row >= top.size() || top[row]->texts == texts) return;
    top[row]->texts = std::move(texts);
    RowChanged(row);
}

void RowListModel::GetValueByRow(wxVariant& value, unsigned row, unsigned col) const {
    value = text_of(row < rows_.top().size() ? rows_.top()[row].get() : nullptr, col);
}

// ---- the control ----------------------------------------------------------------------------------

RowTreeCtrl::RowTreeCtrl(wxWindow* parent, const std::vector<std::pair<wxString, int>>& columns, long style,
                         Shape shape)
    : wxDataViewCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, style) {
    wxDataViewModel* model = nullptr;
    if (shape == Shape::list) model = list_ = new RowListModel;
    else model = tree_ = new RowTreeModel;
    AssociateModel(model);
    // The association holds its own reference, so giving up the one from new leaves the model's
    // life to the control, and tree_ and list_ can be plain pointers.
    model->DecRef();
    for (unsigned c = 0; c < columns.size(); ++c)
        AppendTextColumn(columns[c].first, c, wxDATAVIEW_CELL_INERT, columns[c].second > 0 ? columns[c].second : -1,
                         wxALIGN_NOT, wxDATAVIEW_COL_RESIZABLE);
}

void RowTreeCtrl::Replace(RowTree rows) {
    if (tree_) tree_->Replace(std::move(rows));
    else list_->Replace(std::move(rows));
}

void RowTreeCtrl::SetRowTexts(const wxDataViewItem& item, std::vector<wxString> texts) {
    if (tree_) tree_->SetTexts(item, std::move(texts));
    else if (const int row = ItemToRow(item); row != wxNOT_FOUND) list_->SetTexts(static_cast<unsigned>(row), std::move(texts));
}

const RowTree::Row* RowTreeCtrl::RowAt(const wxDataViewItem& item) const {
    if (tree_) return RowTreeModel::RowOf(item);
    // A list's item must never be cast to a Row; it goes through its number, which ItemToRow has
    // checked against the rows.
    const int row = ItemToRow(item);
    return row == wxNOT_FOUND ? nullptr : list_->Rows().top()[static_cast<size_t>(row)].get();
}

wxString RowTreeCtrl::GetItemText(const wxDataViewItem& item, unsigned col) const { return text_of(RowAt(item), col); }

wxClientData* RowTreeCtrl::GetRowData(const wxDataViewItem& item) const {
    const RowTree::Row* row = RowAt(item);
    return row ? row->data.get() : nullptr;
}

wxDataViewItem RowTreeCtrl::GetNthChild(const wxDataViewItem& parent, unsigned pos) const {
    // List rows have no children, so only the root yields items, and the position is checked
    // against the count the model last gave the view.
    if (list_) return !parent.IsOk() && pos < list_->GetCount() ? list_->GetItem(pos) : wxDataViewItem();
    const RowTree::Row* row = RowTreeModel::RowOf(parent);
    const auto& children = row ? row->children : Rows().top();
    return pos < children.size() ? RowTreeModel::ItemOf(children[pos].get()) : wxDataViewItem();
}

int RowTreeCtrl::GetChildCount(const wxDataViewItem& parent) const {
    const RowTree::Row* row = tree_ ? RowTreeModel::RowOf(parent) : nullptr;
    if (list_ && parent.IsOk()) return 0;
    return static_cast<int>((row ? row->children : Rows().top()).size());
}

bool RowTreeCtrl::IsContainer(const wxDataViewItem& item) const {
    return tree_ ? tree_->IsContainer(item) : !item.IsOk();
}

wxDataViewItem RowTreeCtrl::RowToItem(int row) const {
    // The check comes before the cast, which would turn -1 into a huge position.
    return row < 0 ? wxDataViewItem() : GetNthChild(wxDataViewItem(), static_cast<unsigned>(row));
}

int RowTreeCtrl::ItemToRow(const wxDataViewItem& item) const {
    if (!item.IsOk()) return wxNOT_FOUND;
    if (list_) {
        const unsigned row = list_->GetRow(item);
        return row < list_->Rows().top().size() ? static_cast<int>(row) : wxNOT_FOUND;
    }
    const RowTree::Row* row = RowTreeModel::RowOf(item);
    // Only top rows have a number; a child row is answered without a search.
    if (row->parent) return wxNOT_FOUND;
    const auto& top = Rows().top();
    // A tree's row does not know its place, so the top rows are compared one by one and the cost
    // grows with their number.
    for (size_t i = 0; i < top.size(); ++i)
        if (top[i].get() == row) return static_cast<int>(i);
    return wxNOT_FOUND;
}

}  // namespace orvane::ui

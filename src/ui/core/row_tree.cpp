#include "ui/core/row_tree.h"

namespace orvane::ui {

RowTree::Row* RowTree::add(Row* parent, std::vector<wxString> texts, wxClientData* data) {
    auto row = std::make_unique<Row>();
    row->texts = std::move(texts);
    row->data.reset(data);
    row->parent = parent;
    auto& siblings = parent ? parent->children : top_;
    siblings.push_back(std::move(row));
    return siblings.back().get();
}

void RowTreeModel::Replace(RowTree rows) {
    // The view lets go of every row before they are freed.
    BeforeReset();
    RowTree old = std::move(rows_);
    rows_ = std::move(rows);
    AfterReset();
}

void RowTreeModel::SetTexts(const wxDataViewItem& item, std::vector<wxString> texts) {
    RowTree::Row* row = RowOf(item);
    if (!row || row->texts == texts) return;
    row->texts = std::move(texts);
    ItemChanged(item);
}

void RowTreeModel::GetValue(wxVariant& value, const wxDataViewItem& item, unsigned int col) const {
    const RowTree::Row* row = RowOf(item);
    value = row && col < row->texts.size() ? row->texts[col] : wxString();
}

wxDataViewItem RowTreeModel::GetParent(const wxDataViewItem& item) const {
    const RowTree::Row* row = RowOf(item);
    return ItemOf(row ? row->parent : nullptr);
}

bool RowTreeModel::IsContainer(const wxDataViewItem& item) const {
    const RowTree::Row* row = RowOf(item);
    return !row || !row->children.empty();
}

unsigned int RowTreeModel::GetChildren(const wxDataViewItem& item, wxDataViewItemArray& children) const {
    const RowTree::Row* row = RowOf(item);
    const auto& list = row ? row->children : rows_.top();
    children.reserve(children.size() + list.size());
    for (const auto& child : list) children.push_back(ItemOf(child.get()));
    return static_cast<unsigned int>(list.size());
}

RowTreeCtrl::RowTreeCtrl(wxWindow* parent, const std::vector<std::pair<wxString, int>>& columns, long style)
    : wxDataViewCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, style),
      model_(new RowTreeModel) {
    AssociateModel(model_);
    model_->DecRef();
    for (unsigned c = 0; c < columns.size(); ++c)
        AppendTextColumn(columns[c].first, c, wxDATAVIEW_CELL_INERT, columns[c].second > 0 ? columns[c].second : -1,
                         wxALIGN_NOT, wxDATAVIEW_COL_RESIZABLE);
}

const std::vector<std::unique_ptr<RowTree::Row>>& RowTreeCtrl::ChildrenOf(const wxDataViewItem& parent) const {
    const RowTree::Row* row = RowTreeModel::RowOf(parent);
    return row ? row->children : model_->Rows().top();
}

wxString RowTreeCtrl::GetItemText(const wxDataViewItem& item, unsigned col) const {
    const RowTree::Row* row = RowTreeModel::RowOf(item);
    return row && col < row->texts.size() ? row->texts[col] : wxString();
}

wxClientData* RowTreeCtrl::GetRowData(const wxDataViewItem& item) const {
    const RowTree::Row* row = RowTreeModel::RowOf(item);
    return row ? row->data.get() : nullptr;
}

wxDataViewItem RowTreeCtrl::GetNthChild(const wxDataViewItem& parent, unsigned pos) const {
    const auto& children = ChildrenOf(parent);
    return pos < children.size() ? RowTreeModel::ItemOf(children[pos].get()) : wxDataViewItem();
}

int RowTreeCtrl::GetChildCount(const wxDataViewItem& parent) const {
    return static_cast<int>(ChildrenOf(parent).size());
}

}  // namespace orvane::ui

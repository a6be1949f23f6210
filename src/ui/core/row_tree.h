#pragma once
// A tree of text rows whose view reads them when it draws, so that thousands of rows are
// shown in one pass and a change to a row touches that row alone. The toolkit's own tree
// stores tell the view of each row appended, which it handles against every row already
// there.
//
//   RowTreeCtrl* tree = new RowTreeCtrl(parent, {"Name", "Status"}, wxDV_SINGLE);
//   RowTree rows;
//   RowTree::Row* project = rows.add(nullptr, {"Garden", "PENDING"});
//   rows.add(project, {"Rake", "PENDING"});
//   tree->Replace(std::move(rows));
//   tree->SetRowTexts(tree->ItemOf(project), {"Garden", "COMPLETED"});
//
// A list is the same with top rows alone, made with RowTreeCtrl::Shape::list: its view finds
// a row by its number, where a tree's view searches the rows around it, so a list of a
// hundred thousand rows opens as fast as one of a thousand.
#include <memory>
#include <vector>

#include <wx/clntdata.h>
#include <wx/dataview.h>

namespace orvane::ui {

class RowTree {
public:
    struct Row {
        std::vector<wxString> texts;         // one a column; missing ones are empty
        std::unique_ptr<wxClientData> data;  // what the owner keeps of the row, or null
        Row* parent = nullptr;
        std::vector<std::unique_ptr<Row>> children;
    };

    // A row at the end of `parent`'s (null: the top level); `data` becomes the row's.
    Row* add(Row* parent, std::vector<wxString> texts, wxClientData* data = nullptr);
    const std::vector<std::unique_ptr<Row>>& top() const { return top_; }
    bool empty() const { return top_.empty(); }

private:
    std::vector<std::unique_ptr<Row>> top_;
};

// The model over a RowTree; the control below owns one.
class RowTreeModel : public wxDataViewModel {
public:
    // Every row goes and `rows` come; the view is told once.
    void Replace(RowTree rows);
    // Tells the view only when the texts differ from the row's.
    void SetTexts(const wxDataViewItem& item, std::vector<wxString> texts);
    const RowTree& Rows() const { return rows_; }

    static RowTree::Row* RowOf(const wxDataViewItem& item) { return static_cast<RowTree::Row*>(item.GetID()); }
    static wxDataViewItem ItemOf(const RowTree::Row* row) { return wxDataViewItem(const_cast<RowTree::Row*>(row)); }

    void GetValue(wxVariant& value, const wxDataViewItem& item, unsigned int col) const override;
    bool SetValue(const wxVariant&, const wxDataViewItem&, unsigned int) override { return false; }
    wxDataViewItem GetParent(const wxDataViewItem& item) const override;
    bool IsContainer(const wxDataViewItem& item) const override;
    // A project row with steps shows all its columns, as any other row does.
    bool HasContainerColumns(const wxDataViewItem&) const override { return true; }
    unsigned int GetChildren(const wxDataViewItem& item, wxDataViewItemArray& children) const override;

private:
    RowTree rows_;
};

// The model over a RowTree's top rows, each known by its number.
class RowListModel : public wxDataViewVirtualListModel {
public:
    void Replace(RowTree rows);
    void SetTexts(unsigned row, std::vector<wxString> texts);
    const RowTree& Rows() const { return rows_; }

    void GetValueByRow(wxVariant& value, unsigned row, unsigned col) const override;
    bool SetValueByRow(const wxVariant&, unsigned, unsigned) override { return false; }

private:
    RowTree rows_;
};

// A wxDataViewCtrl of text columns over its own model of a RowTree.
class RowTreeCtrl : public wxDataViewCtrl {
public:
    enum class Shape { tree, list };

    // One text column per title, each `width` wide (or the toolkit's width when 0).
    RowTreeCtrl(wxWindow* parent, const std::vector<std::pair<wxString, int>>& columns, long style,
                Shape shape = Shape::tree);

    void Replace(RowTree rows);
    void SetRowTexts(const wxDataViewItem& item, std::vector<wxString> texts);
    // The item of a row of a tree.
    static wxDataViewItem ItemOf(const RowTree::Row* row) { return RowTreeModel::ItemOf(row); }

    // The toolkit's tree controls' reading calls, for the dialogs and their tests.
    wxString GetItemText(const wxDataViewItem& item, unsigned col = 0) const;
    wxClientData* GetRowData(const wxDataViewItem& item) const;
    wxDataViewItem GetNthChild(const wxDataViewItem& parent, unsigned pos) const;
    int GetChildCount(const wxDataViewItem& parent) const;
    bool IsContainer(const wxDataViewItem& item) const;
    // The window that has the keys and the accessible name.
    wxDataViewCtrl* GetDataView() { return this; }

    // The toolkit's list control's calls, over the top rows: row i is top()[i].
    int GetItemCount() const { return GetChildCount(wxDataViewItem()); }
    wxDataViewItem RowToItem(int row) const;
    int ItemToRow(const wxDataViewItem& item) const;  // wxNOT_FOUND for no top row
    wxString GetTextValue(unsigned row, unsigned col) const { return GetItemText(RowToItem(static_cast<int>(row)), col); }
    int GetSelectedRow() const { return ItemToRow(GetSelection()); }
    void SelectRow(unsigned row) { Select(RowToItem(static_cast<int>(row))); }

private:
    const RowTree& Rows() const { return tree_ ? tree_->Rows() : list_->Rows(); }
    const RowTree::Row* RowAt(const wxDataViewItem& item) const;

    // One of the two, held by the control's association.
    RowTreeModel* tree_ = nullptr;
    RowListModel* list_ = nullptr;
};

}  // namespace orvane::ui

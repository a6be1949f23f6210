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

// A wxDataViewCtrl of text columns over its own RowTreeModel.
class RowTreeCtrl : public wxDataViewCtrl {
public:
    // One text column per title, each `width` wide (or the toolkit's width when 0).
    RowTreeCtrl(wxWindow* parent, const std::vector<std::pair<wxString, int>>& columns, long style);

    void Replace(RowTree rows) { model_->Replace(std::move(rows)); }
    void SetRowTexts(const wxDataViewItem& item, std::vector<wxString> texts) {
        model_->SetTexts(item, std::move(texts));
    }
    static wxDataViewItem ItemOf(const RowTree::Row* row) { return RowTreeModel::ItemOf(row); }

    // The toolkit's tree controls' reading calls, for the dialogs and their tests.
    wxString GetItemText(const wxDataViewItem& item, unsigned col = 0) const;
    wxClientData* GetRowData(const wxDataViewItem& item) const;
    wxDataViewItem GetNthChild(const wxDataViewItem& parent, unsigned pos) const;
    int GetChildCount(const wxDataViewItem& parent) const;
    bool IsContainer(const wxDataViewItem& item) const { return model_->IsContainer(item); }
    // The window that has the keys and the accessible name.
    wxDataViewCtrl* GetDataView() { return this; }

private:
    const std::vector<std::unique_ptr<RowTree::Row>>& ChildrenOf(const wxDataViewItem& parent) const;

    RowTreeModel* model_;  // held by the control's association
};

}  // namespace orvane::ui

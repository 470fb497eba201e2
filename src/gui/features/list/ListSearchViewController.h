#pragma once

#include "gui/views/common/ViewController.h"

namespace quillory {

class ListSearchViewControllerDelegate;
class SearchField;

// The list's search field, 24 points high. Every keystroke that leaves text in it searches; clearing it
// (the clear button, Escape, deleting the last character) ends the search.
class ListSearchViewController final : public ViewController {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListSearchViewController)

public:
    static constexpr int height = 24;

    explicit ListSearchViewController(QObject* parent = nullptr);
    ~ListSearchViewController() override;

    // Not owned; may be gone.
    ListSearchViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(ListSearchViewControllerDelegate* delegate) { m_delegate = delegate; }

    // The view; created on first use.
    SearchField* searchField();

    // The field's events, as the field reports them.
    void controlTextDidChange();
    void searchFieldDidStartSearching();
    void searchFieldDidEndSearching();

protected:
    void loadView() override;
    // Keeps the field's own children (its clear button): the base would remove them.
    void viewDidLoad() override;

private:
    void textChanged(const QString& text);

    ListSearchViewControllerDelegate* m_delegate = nullptr;
    SearchField* m_searchField = nullptr;
    bool m_searching = false;
};

} // namespace quillory

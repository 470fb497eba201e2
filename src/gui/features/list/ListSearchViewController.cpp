/*
 * Turns changes of the search field's text into search and end-of-search calls on the delegate.
 * textChanged() keeps m_searching to tell the first text from later changes; typing "ab" and then
 * clearing the field at once gives didSearch() twice and didEndSearching() once. Without a
 * delegate the state is still tracked, but nobody is told.
 */
#include "gui/features/list/ListSearchViewController.h"

#include "gui/features/list/ListSearchViewControllerDelegate.h"
#include "gui/views/common/SearchField.h"

namespace quillory {

ListSearchViewController::ListSearchViewController(QObject* parent) : ViewController(parent) {}

ListSearchViewController::~ListSearchViewController() = default;

SearchField* ListSearchViewController::searchField() {
    // Built and connected once, on first request, which may come before the view is loaded.
    if (!m_searchField) {
        m_searchField = new SearchField;
        connect(m_searchField, &SearchField::textChanged, this, &ListSearchViewController::textChanged);
    }
    return m_searchField;
}

void ListSearchViewController::loadView() {
    setView(searchField());
}

void ListSearchViewController::viewDidLoad() {
    clearLayoutConstraints();
    searchField()->setFixedHeight(height);
}

void ListSearchViewController::textChanged(const QString& text) {
    // A field that gains text starts a search, one that loses its last character ends it; every other
    // keystroke searches again.
    if (!text.isEmpty() && !m_searching) {
        // Set before the delegate is called, so a text change made during that call already meets
        // the new state.
        m_searching = true;
        searchFieldDidStartSearching();
    } else if (!text.isEmpty()) {
        controlTextDidChange();
    } else if (m_searching) {
        m_searching = false;
        searchFieldDidEndSearching();
    }
}

void ListSearchViewController::controlTextDidChange() {
    if (m_delegate && !searchField()->text().isEmpty())
        m_delegate->didSearch(*searchField());
}

void ListSearchViewController::searchFieldDidStartSearching() {
    if (m_delegate)
        m_delegate->didSearch(*searchField());
}

void ListSearchViewController::searchFieldDidEndSearching() {
    if (m_delegate)
        m_delegate->didEndSearching();
}

} // namespace quillory

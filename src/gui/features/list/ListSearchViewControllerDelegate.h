#pragma once

namespace quillory {

class SearchField;

// Told when the list's search field holds a query and when the search ends (the field was cleared).
class ListSearchViewControllerDelegate {
public:
    virtual ~ListSearchViewControllerDelegate() = default;

    // Filter by the field's text, which is not empty.
    virtual void didSearch(SearchField& searchField) = 0;
    virtual void didEndSearching() = 0;

protected:
    ListSearchViewControllerDelegate() = default;
    ListSearchViewControllerDelegate(const ListSearchViewControllerDelegate&) = default;
    ListSearchViewControllerDelegate& operator=(const ListSearchViewControllerDelegate&) = default;
};

} // namespace quillory

#pragma once

class QWidget;

namespace quillory {

// How the views present themselves to assistive technology. Containers leave out what only decorates
// (backgrounds, dividers, spacers, the split view's handles, focus rings, labels without text), so the tree
// holds the controls and the texts a user can act on or read; a collection view is a list of its items, a
// segmented control a group of radio buttons.
class ViewAccessibility final {
public:
    ViewAccessibility() = delete;

    // Installs the interfaces once per process; the views call it as they are made.
    static void install();
    // Whether a widget only decorates and stays out of the accessible tree.
    static bool isDecoration(const QWidget* widget);
};

} // namespace quillory

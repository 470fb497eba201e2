#pragma once

// The main window's list pane: the list feature, or while it is not part of the build the stand-in that shows
// the catalogue and reports the selection.
#if __has_include("gui/features/list/ListFeatureViewController.h")
#include "gui/features/list/ListFeatureViewController.h"
namespace quillory {
using ListPaneViewController = ListFeatureViewController;
} // namespace quillory
#else
#include "app/gui/InterimListViewController.h"
namespace quillory {
using ListPaneViewController = InterimListViewController;
} // namespace quillory
#endif

#pragma once
// How the window's contents follow its size. The window starts at its
// designed client size and can only be made larger. The tab strip, the
// three pages and the toolbar take the growth: the strip and the pages grow
// right and down, the toolbar stays along the bottom at the full width. On
// the pages the lists and the viewer grow, and the buttons and frames keep
// their places to the corner they lie in: on the folder page the folder
// list and the file list share the extra width (the path box and its browse
// button go with the folder list's half), the day window's frame stays at
// the bottom left and the pattern box under the file list; the list's save
// button and the viewer's save button stay at the bottom right, the
// viewer's "<<" and ">>" at the bottom left.
#include <QSize>

namespace velmora {

class FolderPage;
class ListPage;
class PageViewer;

// The window's client area as designed (the outer size of 5400 x 5000
// twips inside a dialog frame), in pixels.
QSize DesignedClientSize();
// A page's and the tab strip's designed sizes, in pixels.
QSize DesignedPageSize(int index);
QSize DesignedTabStripSize();

// The children of each page follow the page's size from now on.
void AnchorFolderPage(FolderPage& page);
void AnchorListPage(ListPage& page);
void AnchorPageViewer(PageViewer& page);

// The size the window starts at: the stored size, never below the designed
// size nor (when a screen is known) above the space the screen offers.
QSize StartSize(QSize stored, QSize screen_space);

}  // namespace velmora

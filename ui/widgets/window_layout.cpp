/*
 * Holds the window's designed sizes in twips and registers how each page's children follow a
 * resize. The start size is worked out from the same designed client size, which serves as both
 * fallback and minimum.
 */
#include "ui/widgets/window_layout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QWebEngineView>
#include <algorithm>

#include "ui/widgets/anchors.h"
#include "ui/widgets/dir_list_view.h"
#include "ui/widgets/folder_page.h"
#include "ui/widgets/list_page.h"
#include "ui/widgets/page_viewer.h"
#include "ui/widgets/twips.h"

namespace velmora {

QSize DesignedClientSize() { return TwipSize(5310, 4590); }

// Index 0 is the taller page; every other index, even one out of range, gets the shorter size.
QSize DesignedPageSize(int index) {
  return index == 0 ? TwipSize(4695, 3735) : TwipSize(4695, 3615);
}

QSize DesignedTabStripSize() { return TwipSize(5175, 3975); }

void AnchorFolderPage(FolderPage& page) {
  // The two lists share the extra width: the left column takes half.
  auto* anchors = new Anchors(&page);
  // The four numbers are the shares of the page's growth that the left, top, right and bottom
  // edges take: 100 extra pixels widen Text1 by 50 and shift Command1 by 50.
  anchors->Add(page.Text1, {0, 0, 0.5, 0});
  anchors->Add(page.Command1, {0.5, 0, 0.5, 0});
  anchors->Add(page.Dir1, {0, 0, 0.5, 1});
  anchors->Add(page.File1, {0.5, 0, 1, 1});
  anchors->Add(page.Frame1, kBottomLeft);
  anchors->Add(page.StrFilter, {0.5, 1, 1, 1});
}

void AnchorListPage(ListPage& page) {
  auto* anchors = new Anchors(&page);
  anchors->Add(page.AllFileList, kGrow);
  anchors->Add(page.FileListBut, kBottomRight);
}

void AnchorPageViewer(PageViewer& page) {
  auto* anchors = new Anchors(&page);
  anchors->Add(page.WebBrowser1, kGrow);
  anchors->Add(page.WebCtrlButton[0], kBottomLeft);
  anchors->Add(page.WebCtrlButton[1], kBottomLeft);
  anchors->Add(page.WebCtrlButton[2], kBottomRight);
}

QSize StartSize(QSize stored, QSize screen_space) {
  QSize designed = DesignedClientSize();
  QSize size = stored.isValid() ? stored : designed;
  if (screen_space.isValid()) size = size.boundedTo(screen_space);
  // Raising to the designed size comes last, so it wins over a smaller screen: designed width 300,
  // stored 900, screen 200 gives 300.
  return size.expandedTo(designed);
}

}  // namespace velmora

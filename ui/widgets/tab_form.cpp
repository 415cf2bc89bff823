#include "ui/widgets/tab_form.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDate>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QResizeEvent>
#include <QScreen>
#include <QUrl>
#include <stdexcept>

#include "core/error_message.h"
#include "output/html_page.h"
#include "ui/commands/desktop_commands.h"
#include "ui/commands/folder_commands.h"
#include "ui/commands/help_command.h"
#include "ui/commands/html_commands.h"
#include "ui/commands/list_commands.h"
#include "ui/commands/toolbar_dispatch.h"
#include "ui/widgets/about_box.h"
#include "ui/widgets/all_file_list_model.h"
#include "ui/widgets/dir_list_model.h"
#include "ui/widgets/file_list_model.h"
#include "ui/widgets/folder_page.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/list_page.h"
#include "ui/widgets/page_viewer.h"
#include "ui/widgets/plain_tip.h"
#include "ui/widgets/qt_help_viewer.h"
#include "ui/widgets/tab_strip.h"
#include "ui/widgets/toolbar.h"
#include "ui/widgets/twips.h"
#include "ui/widgets/web_browser.h"
#include "ui/widgets/window_layout.h"

namespace velmora {
namespace {

constexpr int kPageLeftTwips[3] = {120, 600, 480};
constexpr int kParkedTopTwips = 5000;

constexpr const char* kStrFilterItems[] = {
    "*.*", "*.jp*", "*.htm*", "*.q*", "*.png;*.bmp;*.jp*;*.gif", "*.xls", "*.Doc",
};

int ValueOfCheckState(Qt::CheckState state) {
  switch (state) {
    case Qt::Checked:
      return 1;
    case Qt::PartiallyChecked:
      return 2;
    default:
      return 0;
  }
}

Qt::CheckState CheckStateOfValue(int value) {
  switch (value) {
    case 1:
      return Qt::Checked;
    case 2:
      return Qt::PartiallyChecked;
    default:
      return Qt::Unchecked;
  }
}

QDate ToQDate(const CivilDate& date) { return QDate(date.year, date.month, date.day); }

}  // namespace

TabForm::TabForm(TabFormServices services, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      services_(std::move(services)),
      session_(services_.fs ? *services_.fs : RealFileSystem()) {
  setObjectName(QStringLiteral("TabForm"));
  // A tool window keeps the window out of the taskbar; closing it still ends
  // the program.
  setAttribute(Qt::WA_QuitOnClose, true);
  setWindowTitle(QStringLiteral("Velmora（ファイル一覧マネージャー）"));
  setWindowIcon(LoadIcon("velmora"));

  if (!services_.Complete()) throw std::invalid_argument("TabForm: a service is missing");
  session_.today = services_.today;

  BuildWidgets();
  browser_ = std::make_unique<WebBrowser>(
      page_viewer_->WebBrowser1,
      [this](const std::string& path) { OpenWithDesktop(*context_, path); },
      [this](const std::string& message) { context_->messages().Show(message); });
  context_ = std::make_unique<WindowContext>(WindowContext{
      session_, all_files_, services_, *browser_, [this](int index) { ShowTabFrame(index); },
      [this] {
        AboutBox box(this);
        box.exec();
      }});
  // The tree page does not switch pages: its tab shows that a page came.
  context_->page_sent = [this] {
    if (!pages_[2]->isVisibleTo(this)) tab_strip_->SetMarked(2, true);
  };
  Connect();
  StartUp();
}

TabForm::~TabForm() {
  session_.view.SetListener(nullptr);
  session_.frame.SetListener(nullptr);
  all_files_.SetListener(nullptr);
  session_.yield = nullptr;
  session_.yield_while_waiting = nullptr;
  session_.progress.on_change = nullptr;
}

void TabForm::BuildWidgets() {
  // Beneath everything: the label on the window's surface, then the strip.
  auto* label4 = new QLabel(QStringLiteral("Filter"), this);
  label4->setObjectName(QStringLiteral("Label4"));
  label4->setGeometry(TwipRect(3360, 360, 495, 255));

  tab_strip_ = new TabStrip(this);
  folder_page_ = new FolderPage(this);
  list_page_ = new ListPage(this);
  page_viewer_ = new PageViewer(this);
  pages_[0] = folder_page_;
  pages_[1] = list_page_;
  pages_[2] = page_viewer_;
  // A page is opaque: it covers the strip and the label beneath it.
  for (QWidget* page : pages_) page->setAutoFillBackground(true);
  folder_page_->move(TwipPoint(120, 120));
  // The lists and the viewer grow with the window; buttons and frames keep
  // their places to their corners.
  AnchorFolderPage(*folder_page_);
  AnchorListPage(*list_page_);
  AnchorPageViewer(*page_viewer_);

  toolbar_ = new Toolbar(this);
  resize(DesignedClientSize());
  PlaceContents();

  dir1_model_ = new Dir1Model(this);
  file1_model_ = new File1Model(this);
  list_model_ = new AllFileListModel(all_files_, this);
  folder_page_->Dir1->setModel(dir1_model_);
  folder_page_->File1->setModel(file1_model_);
  list_page_->AllFileList->setModel(list_model_);
  list_model_->SetFontMetrics(list_page_->AllFileList->fontMetrics());

  escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape_->setContext(Qt::WindowShortcut);
  escape_->setEnabled(false);
  help_key_ = new QShortcut(QKeySequence::HelpContents, this);
  help_key_->setContext(Qt::WindowShortcut);

  // Folders dropped from a file manager.
  setAcceptDrops(true);
}

void TabForm::Connect() {
  session_.view.SetListener([this](FolderView::Change change) { OnViewChanged(change); });
  session_.frame.SetListener([this] { ApplyCommand3(); });
  all_files_.SetListener([this] {
    list_model_->NoteChange();
    list_dirty_ = true;
  });
  session_.yield = [this] { OnYield(); };
  // Also while a walk waits for a folder (a share whose server is slow to
  // answer), so that Cancel and Esc are taken meanwhile.
  session_.yield_while_waiting = [this] { OnYield(); };
  session_.progress.on_change = [this] { ShowProgress(false); };

  for (int i = 0; i < 8; ++i)
    connect(toolbar_->zToolButton[i], &QPushButton::clicked, this, [this, i] {
      RunHandler([this, i] {
        if (!context_->command_running)
          counting_ = i == 0 ? ProgressCounting::kSheets : ProgressCounting::kFiles;
        zToolButtonClick(*context_, i);
      });
    });
  connect(toolbar_->Command4, &QPushButton::clicked, this,
          [this] { RunHandler([this] { Command4Click(*context_); }); });
  connect(toolbar_->Command2, &QPushButton::clicked, this, [this] { Command2Click(*context_); });
  connect(help_key_, &QShortcut::activated, this, [this] { Command2Click(*context_); });
  connect(toolbar_->Command3, &QPushButton::clicked, this, [this] { OnCancelClicked(); });
  connect(escape_, &QShortcut::activated, toolbar_->Command3, &QPushButton::click);
  connect(folder_page_->Command6, &QPushButton::clicked, this,
          [this] { RunHandler([this] { Command6Click(*context_); }); });
  connect(folder_page_->Command7, &QPushButton::clicked, this, [this] {
    RunHandler([this] {
      if (!context_->command_running) counting_ = ProgressCounting::kSheets;
      Command7Click(*context_);
    });
  });

  connect(folder_page_->Command1, &QPushButton::clicked, this,
          [this] { RunHandler([this] { Command1Click(*context_, 0); }); });
  connect(folder_page_->Dir1, &Dir1View::OpenRequested, this, [this](int row) {
    std::string path = dir1_model_->PathAt(row);
    if (!path.empty()) RunHandler([this, &path] { OpenDir1Folder(*context_, path); });
  });
  connect(folder_page_->StrFilter, &QComboBox::editTextChanged, this, [this](const QString& text) {
    if (applying_) return;
    session_.view.SetStrFilterText(text.toStdString());
    if (!context_->command_running) RefreshView();
  });

  connect(folder_page_->Check1, &QCheckBox::stateChanged, this, [this](int) {
    if (applying_) return;
    QCheckBox* check = folder_page_->Check1;
    // The grayed value only comes from a stored setting; a click leaves it.
    if (check->checkState() != Qt::PartiallyChecked) check->setTristate(false);
    bool enabled = session_.day.CheckBoxRule(Check1Value());
    folder_page_->FromDays->setEnabled(enabled);
    folder_page_->toDay->setEnabled(enabled);
  });
  auto picker_rule = [this](DayWindow::Picker picker) {
    return [this, picker](const QDate& date) {
      if (applying_) return;
      session_.day.PickerRule(picker, CivilDate{date.year(), date.month(), date.day()},
                              session_.today());
    };
  };
  connect(folder_page_->FromDays, &QDateEdit::dateChanged, this,
          picker_rule(DayWindow::Picker::kFromDays));
  connect(folder_page_->toDay, &QDateEdit::dateChanged, this,
          picker_rule(DayWindow::Picker::kToDay));

  connect(list_page_->FileListBut, &QPushButton::clicked, this,
          [this] { FileListButClick(*context_); });
  for (int k = 0; k < 3; ++k)
    connect(page_viewer_->WebCtrlButton[k], &QPushButton::clicked, this,
            [this, k] { WebCtrlButtonClick(*context_, k); });
  connect(page_viewer_, &PageViewer::OpenInBrowserRequested, this,
          [this] { OpenPageInDesktopBrowser(*context_); });
  connect(page_viewer_, &PageViewer::OpenFolderRequested, this,
          [this](const QByteArray& target) { OpenLinkFolder(*context_, target.toStdString()); });

  connect(tab_strip_, &TabStrip::TabChosen, this, [this](int index) { ShowTabFrame(index); });
}

void TabForm::StartUp() {
  // 1. The Cancel button hidden, without the Esc key.
  ApplyCommand3();
  // 2. The window's size: the designed one at first and at least; larger
  // when the user made it larger in an earlier run.
  setMinimumSize(DesignedClientSize());
  std::optional<WindowSize> stored = ReadWindowSize(*services_.store);
  QScreen* shown_on = screen();
  resize(StartSize(stored ? QSize(stored->width, stored->height) : QSize(),
                   shown_on ? shown_on->availableGeometry().size() : QSize()));
  // 3. The settings.
  LoadedSettings loaded = MyGetSetting(session_, *services_.store, services_.now());
  applying_ = true;
  folder_page_->Check1->setCheckState(CheckStateOfValue(loaded.check1));
  folder_page_->FromDays->setDate(ToQDate(loaded.from_days.date));
  folder_page_->toDay->setDate(ToQDate(loaded.to_day.date));
  applying_ = false;
  // A folder named on the command line replaces the stored one; when it
  // cannot be shown, the view stays where the settings put it and says so.
  if (!services_.start_folder.empty()) OpenDir1Folder(*context_, services_.start_folder);
  // 4. The page file.
  browser_->SetOwnPage(services_.page_path);
  // 5. The day window's controls follow the switch.
  applying_ = true;
  folder_page_->Check1->setCheckState(CheckStateOfValue(session_.day.GetCheckOn()));
  applying_ = false;
  bool enabled = session_.day.GetCheckOn() == 1;
  folder_page_->FromDays->setEnabled(enabled);
  folder_page_->toDay->setEnabled(enabled);
  // 6. The folder page.
  ShowTabFrame(0);
  // 7. The pattern box's list.
  applying_ = true;
  QComboBox* str_filter = folder_page_->StrFilter;
  QString typed = str_filter->currentText();
  for (const char* item : kStrFilterItems) str_filter->addItem(QString::fromUtf8(item));
  str_filter->setEditText(typed);
  applying_ = false;
  // 8. Every run starts with all files.
  session_.view.SetStrFilterText("*.*");
  RefreshView();
}

void TabForm::ShowTabFrame(int index) {
  if (index < 0 || index > 2) return;
  for (int i = 0; i < 3; ++i) {
    pages_[i]->hide();
    pages_[i]->move(Twips(kPageLeftTwips[i]), Twips(kParkedTopTwips));
  }
  pages_[index]->show();
  pages_[index]->move(TwipPoint(120, 120));
  pages_[index]->raise();
  tab_strip_->SetMarked(index, false);
}

void TabForm::PlaceContents() {
  QSize growth = (size() - DesignedClientSize()).expandedTo(QSize(0, 0));
  tab_strip_->setGeometry(QRect(QPoint(0, 0), DesignedTabStripSize() + growth));
  for (int i = 0; i < 3; ++i) pages_[i]->resize(DesignedPageSize(i) + growth);
  int bar_height = Twips(Toolbar::kHeightTwips);
  toolbar_->setGeometry(0, height() - bar_height, width(), bar_height);
}

void TabForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceContents();
}

int TabForm::Check1Value() const { return ValueOfCheckState(folder_page_->Check1->checkState()); }

void TabForm::ApplyCommand3() {
  QPushButton* command3 = toolbar_->Command3;
  QLabel* progress = toolbar_->Progress;
  bool shown = session_.frame.Command3Visible();
  bool was_shown = progress->isVisibleTo(this);
  command3->setVisible(shown);
  progress->setVisible(shown);
  if (shown) {
    command3->raise();
    progress->raise();
    if (!was_shown) ShowProgress(true);
  }
  escape_->setEnabled(session_.frame.Command3IsCancel());
}

void TabForm::ShowProgress(bool at_once) {
  QLabel* label = toolbar_->Progress;
  if (!label->isVisibleTo(this)) return;
  if (!at_once && since_progress_.isValid() &&
      since_progress_.elapsed() < services_.progress_interval_ms)
    return;
  since_progress_.start();
  // Empty until the walk has entered its first folder (and for the rows
  // that walk nothing).
  const WalkProgress& progress = session_.progress;
  bool counted = progress.folders + progress.files + progress.sheets > 0;
  label->setText(counted ? QString::fromUtf8(ProgressText(progress, counting_)) : QString());
  // Inside one big folder no event is handled until the next yield: only
  // the count is drawn.
  if (isVisible()) label->repaint();
}

void TabForm::OnViewChanged(FolderView::Change change) {
  switch (change) {
    case FolderView::Change::kDir1:
      break;  // compared by listing when refreshing
    case FolderView::Change::kFile1:
      file1_dirty_ = true;
      break;
    case FolderView::Change::kText1:
      text1_dirty_ = true;
      break;
    case FolderView::Change::kStrFilter:
      str_filter_dirty_ = true;
      break;
  }
  // Outside a command and outside a handler (which refreshes at its end),
  // the widgets catch up once the event loop is back.
  if (!refresh_posted_ && !context_->command_running) {
    refresh_posted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          refresh_posted_ = false;
          if (!context_->command_running) RefreshView();
        },
        Qt::QueuedConnection);
  }
}

void TabForm::RefreshView() {
  since_refresh_.start();
  const FolderView& view = session_.view;
  applying_ = true;
  if (dir1_model_->listing() != view.Dir1Listing()) {
    dir1_model_->SetListing(view.Dir1Listing());
    QModelIndex current = dir1_model_->index(dir1_model_->CurrentRow());
    folder_page_->Dir1->setCurrentIndex(current);
    folder_page_->Dir1->scrollTo(current);
  }
  if (file1_dirty_) {
    file1_dirty_ = false;
    file1_model_->TakeEntries(view);
  }
  if (text1_dirty_) {
    text1_dirty_ = false;
    QString text = QString::fromUtf8(view.Text1());
    if (folder_page_->Text1->text() != text) {
      folder_page_->Text1->setText(text);
      folder_page_->Text1->setToolTip(PlainTip(text));
    }
  }
  if (str_filter_dirty_) {
    str_filter_dirty_ = false;
    QString text = QString::fromStdString(view.StrFilterText());
    if (folder_page_->StrFilter->currentText() != text) folder_page_->StrFilter->setEditText(text);
  }
  if (list_dirty_) {
    list_dirty_ = false;
    list_model_->Sync();
  }
  applying_ = false;
}

void TabForm::OnYield() {
  if (!since_refresh_.isValid() || since_refresh_.elapsed() >= kRefreshIntervalMs) RefreshView();
  ShowProgress(false);
  QCoreApplication::processEvents();
}

void TabForm::OnCancelClicked() {
  session_.frame.CancelRule();
  // The count as it stands stays in view beside the message.
  ShowProgress(true);
  context_->messages().Show(std::string(kCancelMessage));
}

std::string TabForm::DroppedPath(const QMimeData* mime, const QPoint& at) const {
  if (!mime || !mime->hasUrls() || mime->urls().size() != 1) return "";
  QUrl url = mime->urls().first();
  if (!url.isLocalFile()) return "";
  // Drops onto the all-files list are not taken.
  QWidget* list = list_page_->AllFileList;
  if (QWidget* under = childAt(at); under && (under == list || list->isAncestorOf(under)))
    return "";
  QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
  return path.toStdString();
}

void TabForm::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedPath(event->mimeData(), event->position().toPoint()).empty())
    event->acceptProposedAction();
}

void TabForm::dragMoveEvent(QDragMoveEvent* event) {
  if (DroppedPath(event->mimeData(), event->position().toPoint()).empty())
    event->ignore();
  else
    event->acceptProposedAction();
}

void TabForm::dropEvent(QDropEvent* event) {
  std::string path = DroppedPath(event->mimeData(), event->position().toPoint());
  if (path.empty()) return;
  event->acceptProposedAction();
  RunHandler([this, &path] { ShowDroppedPath(*context_, path); });
}

void TabForm::RunHandler(const std::function<void()>& handler) {
  handler();
  if (context_->command_running) return;  // a click taken at a walk's yield
  RefreshView();
  if (close_pending_) {
    close_pending_ = false;
    close();
  }
}

void TabForm::closeEvent(QCloseEvent* event) {
  if (context_->command_running) {
    // Closing in the middle of a walk: stop it at the next folder and close
    // once the command is over, so that the folder saved is where the view
    // came back to, not where the walk was.
    session_.frame.gblnCancelFlag = true;
    close_pending_ = true;
    event->ignore();
    return;
  }
  if (SysError problem =
          MySaveSetting(session_, *services_.store, Check1Value(), WindowSize{width(), height()}))
    context_->messages().Show(SysErrorText(problem));
  if (auto* help = dynamic_cast<QtHelpViewer*>(&context_->help()); help && help->window())
    help->window()->close();
  event->accept();
  emit Unloaded();
}

}  // namespace velmora

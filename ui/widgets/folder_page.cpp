/*
 * Builds the folder page at fixed positions, with no layout, so moving or enlarging one control
 * does not push the others aside. The widgets belong to the page or to Frame1 through their Qt
 * parents and are deleted with them. The constructor only creates and sets them up: it connects no
 * signals and gives Dir1 and File1 no models, so both lists are empty until a model is set.
 */
#include "ui/widgets/folder_page.h"

#include "ui/widgets/date_field.h"
#include "ui/widgets/twips.h"

namespace velmora {
namespace {

DateField* MakeDatePicker(QWidget* parent, const char* name, const QRect& place) {
  auto* picker = new DateField(parent);
  picker->setObjectName(QLatin1String(name));
  // The resize this causes is what makes the DateField choose its font size.
  picker->setGeometry(place);
  return picker;
}

}  // namespace

FolderPage::FolderPage(QWidget* parent)
    : QGroupBox(QStringLiteral("参照するフォルダを指定"), parent) {
  // Object names are what findChild and style sheets match on, so they must stay exactly as
  // written, brackets included.
  setObjectName(QStringLiteral("TabFrame(0)"));
  resize(TwipSize(4695, 3735));

  Text1 = new QLineEdit(QStringLiteral("Text1"), this);
  Text1->setObjectName(QStringLiteral("Text1"));
  Text1->setGeometry(TwipRect(120, 240, 2055, 270));
  // It shows the folder; nothing typed there would be used. The path can
  // still be selected and copied, and its tooltip holds it whole.
  Text1->setReadOnly(true);

  Command1 = new QPushButton(QStringLiteral("参照"), this);
  Command1->setObjectName(QStringLiteral("Command1(0)"));
  Command1->setGeometry(TwipRect(2280, 240, 735, 255));

  Dir1 = new Dir1View(this);
  Dir1->setObjectName(QStringLiteral("Dir1"));
  Dir1->setGeometry(TwipRect(120, 600, 2055, 1350));

  File1 = new QListView(this);
  File1->setObjectName(QStringLiteral("File1"));
  File1->setGeometry(TwipRect(2280, 600, 2175, 2430));
  // Lets the view measure one row and use its size for all, which keeps long file lists quick.
  File1->setUniformItemSizes(true);
  File1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  File1->setSelectionMode(QAbstractItemView::SingleSelection);

  Frame1 = new QGroupBox(this);
  Frame1->setObjectName(QStringLiteral("Frame1"));
  // Controls inside the frame are placed from its own corner: Check1 at 120 there stands at 240 on
  // the page.
  Frame1->setGeometry(TwipRect(120, 2040, 1815, 1575));

  // The caption lies beyond the box's width, as designed: only the box shows.
  Check1 = new QCheckBox(QStringLiteral("Check1"), Frame1);
  Check1->setObjectName(QStringLiteral("Check1"));
  Check1->setGeometry(TwipRect(120, 240, 255, 255));

  Label2 = new QLabel(QStringLiteral("表示ファイルの制限"), Frame1);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setGeometry(TwipRect(480, 240, 975, 375));
  Label2->setWordWrap(true);
  Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QFont small = Label2->font();
  // Qt tries these families in order and uses the next one where a font is not installed.
  small.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"),
                     QStringLiteral("IPA Pゴシック"), QStringLiteral("Noto Sans CJK JP")});
  small.setPointSizeF(8.25);
  Label2->setFont(small);

  FromDays = MakeDatePicker(Frame1, "FromDays", TwipRect(120, 600, 1455, 255));

  Label3 = new QLabel(QStringLiteral("～"), Frame1);
  Label3->setObjectName(QStringLiteral("Label3"));
  // The label runs from 840 to 1095, while FromDays ends at 855 and toDay starts at 1080, so it
  // overlaps each by 15. Of overlapping siblings the later one lies on top, which makes the order
  // of creation matter here.
  Label3->setGeometry(TwipRect(720, 840, 375, 255));

  toDay = MakeDatePicker(Frame1, "toDay", TwipRect(120, 1080, 1455, 255));

  StrFilter = new QComboBox(this);
  StrFilter->setObjectName(QStringLiteral("StrFilter"));
  StrFilter->setEditable(true);
  // Without a completer every keystroke gives exactly what was typed.
  StrFilter->setCompleter(nullptr);
  // Enter would otherwise add the typed filter to the drop-down list.
  StrFilter->setInsertPolicy(QComboBox::NoInsert);
  StrFilter->setGeometry(TwipRect(2280, 3240, 2175, 300));
  // This sets the edit text only; the drop-down list itself has no items yet.
  StrFilter->setEditText(QStringLiteral("*.htm*"));

  // Hidden for good: nothing shows them, but their clicks are dispatched.
  Command7 = new QPushButton(QStringLiteral("EXCEL"), this);
  Command7->setObjectName(QStringLiteral("Command7"));
  Command7->setGeometry(TwipRect(3840, 120, 735, 375));
  Command7->hide();
  Command6 = new QPushButton(QStringLiteral("実行"), this);
  Command6->setObjectName(QStringLiteral("Command6"));
  Command6->setGeometry(TwipRect(4920, -120, 615, 375));
  Command6->hide();
}

}  // namespace velmora

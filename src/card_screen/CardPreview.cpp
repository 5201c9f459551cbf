/*
 * Lets the operator choose a printer, see the card on that printer's page and print it. The
 * constructor fills the printer list and draws the first pages; each later choice runs ShowPages,
 * which asks CardOutput for new pictures and rebuilds the row of labels. PrintCard sets up a fresh
 * QPrinter by the chosen name and leaves the job to CardOutput::Print. The enabled state of the
 * printer box tells both whether there is a real printer to name.
 */
#include "card_screen/CardPreview.h"

#include "base/Exception.h"
#include "canvas/Dialogs.h"
#include "canvas/Msg.h"
#include "canvas/PlainText.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const int LargestPageShown = 420; // pixels of the longer edge, so both sides fit the screen
// Indexed by side number in ShowPages, so it needs a name for each side a card can have.
const char *const SideNames[] = {"Front", "Back"};

} // namespace

TCardPreview::TCardPreview(TCardSides &card, const QStringList &printerNames, const QString &current,
                           QWidget *parent)
    : QDialog(parent), FCard(card)
{
    setObjectName("CardPreview");
    setWindowTitle("Print Preview");
    auto *column = new QVBoxLayout(this);
    auto *printerRow = new QHBoxLayout;
    auto *printerLabel = PlainLabel("&Printer:", this);
    FPrinters = new QComboBox(this);
    FPrinters->setObjectName("cbPrinter");
    FPrinters->addItems(printerNames);
    // indexOf gives -1 when the current printer is not in the list, and the first one is then
    // chosen.
    FPrinters->setCurrentIndex(int(std::max<qsizetype>(0, printerNames.indexOf(current))));
    // PrinterName reads this state: a disabled box means no printer, so the notice added below is
    // never taken for a printer's name.
    FPrinters->setEnabled(!printerNames.isEmpty());
    if (printerNames.isEmpty())
        FPrinters->addItem("No printer installed: the page of the print dialog");
    printerLabel->setBuddy(FPrinters);
    printerRow->addWidget(printerLabel);
    printerRow->addWidget(FPrinters, 1);
    column->addLayout(printerRow);
    FPageSize = PlainLabel(QString(), this);
    FPageSize->setObjectName("lblPageSize");
    column->addWidget(FPageSize);
    FPagesRow = new QHBoxLayout;
    column->addLayout(FPagesRow, 1);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *print = buttons->addButton("&Print", QDialogButtonBox::AcceptRole);
    print->setObjectName("btnPreviewPrint");
    print->setDefault(true);
    buttons->addButton(QDialogButtonBox::Close)->setObjectName("btnPreviewClose");
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The dialog closes only after a completed print; when the operator backs out it stays open
    // for another try.
    connect(print, &QPushButton::clicked, this, [this] {
        TMsg::Guarded([this] {
            if (PrintCard())
                accept();
        });
    });
    // Connected after the list is filled, since adding items changes the index and would run
    // ShowPages before the label and row it uses exist.
    connect(FPrinters, &QComboBox::currentIndexChanged, this, [this] { ShowPages(); });
    ShowPages();
}

QString TCardPreview::PrinterName() const
{
    return FPrinters->isEnabled() ? FPrinters->currentText() : QString();
}

void TCardPreview::ShowPages()
{
    QPrinter printer(QPrinter::HighResolution);
    const QString name = PrinterName();
    if (!name.isEmpty())
        printer.setPrinterName(name);
    const QPageLayout page = printer.pageLayout();
    const QSizeF millimetres = page.pageSize().size(QPageSize::Millimeter);
    FPageSize->setText(QStringLiteral("Page: %1, %2 x %3 mm")
                           .arg(page.pageSize().name())
                           .arg(millimetres.width(), 0, 'f', 1)
                           .arg(millimetres.height(), 0, 'f', 1));
    // The new pages are drawn before the old labels are removed, so a calibration that cannot be
    // read leaves the old pictures standing.
    FPages = CardOutput::PreviewPages(
        FCard, page, PreviewDpi, name.isEmpty() ? TPrinterCalibration() : TPrinterCalibration::Read(name));
    // takeAt hands over the item but not its widget, so both are deleted.
    while (QLayoutItem *item = FPagesRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (int side = 0; side < FPages.size(); ++side) {
        auto *picture = PlainLabel(QString(), this);
        picture->setObjectName(QStringLiteral("lblPage%1").arg(side + 1));
        picture->setToolTip(PlainToolTip(SideNames[side]));
        picture->setFrameShape(QFrame::Box);
        // Only the label gets the reduced picture, an A4 page of 1240 x 1754 becoming about 297 x
        // 420; Pages still returns full size.
        picture->setPixmap(QPixmap::fromImage(FPages[side].scaled(
            LargestPageShown, LargestPageShown, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        auto *box = new QVBoxLayout;
        box->addWidget(PlainLabel(SideNames[side], this), 0, Qt::AlignHCenter);
        box->addWidget(picture, 1, Qt::AlignCenter);
        // Setting the layout makes the labels children of the holder, so deleting the holder on
        // the next run removes them too.
        auto *holder = new QWidget(this);
        holder->setLayout(box);
        FPagesRow->addWidget(holder);
    }
}

bool TCardPreview::PrintCard()
{
    if (!FCard.ConfirmPrint())
        return false;
    const QString name = PrinterName();
    QPrinter printer(QPrinter::HighResolution);
    if (name.isEmpty()) {
        if (!TDialogs::Print(this, printer))
            return false;
    } else {
        // The list was filled when the dialog opened, so the printer is looked up again in case it
        // has gone since.
        if (!QPrinterInfo::availablePrinterNames().contains(name))
            throw Exception("The printer \"" + Exception::Excerpt(name) +
                            "\" is no longer available, so nothing was printed. Check that it is switched on "
                            "and connected, or choose another printer, and print again.");
        printer.setPrinterName(name);
    }
    return CardOutput::Print(FCard, printer);
}

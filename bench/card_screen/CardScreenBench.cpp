// What the operator waits for on the card screen: a user's card opened (server read with photo,
// 20 fields refreshed), a 50-field template saved, loaded, and switched from front to back and
// back again (each switch one iteration), and a drag of 10 selected frames of 20 with snapping,
// each move written back to the card document and the view repainted. What the outputs draw under
// the screen, from the card document with no screen built: the card for a 600 dpi printer (also
// with a barcode and a QR code of the user, against the same card without them), the preview and
// the PDF export of a two-sided card (with the size of the file). The baselines, measured in the
// same run: one PNG encode of the background (what a save of the picture costs) and a bare draw of
// the background at 600 dpi.
#include "Bs2Simulator.h"
#include "SceneMouse.h"
#include "WidgetBenchMain.h"
#include "base/Parameters.h"
#include "card_screen/CardCanvas.h"
#include "card_screen/CardOutput.h"
#include "card_screen/CardPreview.h"
#include "card_screen/UserPhoto.h"
#include "designer/CardDocument.h"
#include "designer/CardGadgets.h"
#include "designer/CardSelection.h"
#include "designer/CardUser.h"
#include "designer/PopupGadgets.h"
#include "server_api/BS2_API.h"
#include "template_store/Base64.h"
#include "template_store/CardLog.h"
#include "template_store/DDBB.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// A card of 85.6 x 54 mm at 600 dpi.
const QSize PrintedCard(2022, 1276);

// The store keeps one field per kind and side: 50 fields are the fixed kinds and the codes with 41
// custom fields of the user.
const int CustomFields = 41;
const QString FiftyFields = QStringLiteral("fifty");

QStringList CustomFieldNames()
{
    QStringList names;
    for (int i = 1; i <= CustomFields; ++i)
        names << QStringLiteral("Custom %1").arg(i);
    return names;
}

std::string CustomFieldsJson()
{
    std::string json;
    for (int i = 1; i <= CustomFields; ++i)
        json += (i > 1 ? "," : "") + QStringLiteral(R"({"custom_field":{"id":"%1","name":"Custom %1"},)"
                                                    R"("item":"value %1"})")
                                         .arg(i)
                                         .toStdString();
    return json;
}

// Both sides hold 50 fields, four a row on the card.
TCardDesign FiftyFieldDesign()
{
    TCardDesign design{FiftyFields, {}, {}};
    for (TCardSideDesign *side : {&design.front, &design.back}) {
        side->orientation = CardLayout::Landscape;
        const QStringList kinds = CardKind::Offered(CustomFieldNames());
        for (int i = 0; i < kinds.size(); ++i) {
            TCardFieldSettings field{kinds[i],
                                     CardKind::HasFreeText(kinds[i]) ? "{user_id}" : QString(),
                                     QRectF(5 + (i % 4) * 105, 5 + (i / 4) * 20, 100, 18),
                                     {}};
            field.txt.FontFamily = QStringLiteral("Liberation Sans");
            side->fields << field;
        }
    }
    return design;
}

// The benchmarks' profile and user, with a photo and the custom fields, on a simulator.
struct TBenchSite
{
    TBenchSite()
    {
        qputenv("PICTORA_CONFIG_HOME", home.path().toLocal8Bit());
        InitPictoraParameters();
        QImage photo(480, 640, QImage::Format_RGB32);
        photo.fill(Qt::darkCyan);
        sim.addUserJson(R"({"user_id":"900","name":"Ada Lovelace","email":"ada@example.org",)"
                        R"("photo_exists":"true","photo":")" +
                        ImageToBase64(photo).toStdString() + R"(","user_custom_fields":[)" +
                        CustomFieldsJson() + "]}");
        TResponse response;
        api.Login(response, false, "127.0.0.1", QString::number(sim.start()), "admin", "admin", "1");
    }

    QTemporaryDir home;
    bs2sim::Simulator sim;
    TDM_BS2API api{nullptr};
};

// Where a field of the benchmarks' cards lies: four a row.
QRectF FieldFrame(int i)
{
    return QRectF(5 + (i % 4) * 100, 5 + (i / 4) * 20, 95, 18);
}

const QStringList FieldKinds{"name", "email", "user_id", "phone", "user_group", "<free>", "photo"};

// A barcode of the user's id and a QR code of id and name.
struct TBenchCode
{
    const QString &kind;
    const char *text;
    QRectF frame;
};
const TBenchCode Codes[] = {{CardKind::Barcode, "{user_id}", {20, 190, 220, 60}},
                            {CardKind::Qr, "{user_id} {name}", {320, 150, 100, 100}}};

// Made at first use and freed in main, while the application object still exists.
std::unique_ptr<TBenchSite> TheSite;

TBenchSite &Site()
{
    if (!TheSite)
        TheSite = std::make_unique<TBenchSite>();
    return *TheSite;
}

struct TCardScreen
{
    TCardScreen()
    {
        screen.Inicialitza(&Site().api, Site().home.filePath("cards.db"));
        screen.cardFields()->SetBackground(QImage(PICTORA_CARD_BACKGROUND));
    }

    void Fields(int count)
    {
        TCardFields *fields = screen.cardFields();
        fields->Eliminar();
        for (int i = 0; i < count; ++i) {
            fields->Afegir(FieldKinds.at(i % FieldKinds.size()));
            fields->Item(i)->RCapture->SetGeometry(FieldFrame(i));
        }
    }

    // 20 fields on the front, 10 and the background on the back.
    void TwoSides()
    {
        Fields(10);
        screen.ShowSide(CardLayout::Back);
        screen.cardFields()->SetBackground(QImage(PICTORA_CARD_BACKGROUND));
        Fields(10);
        screen.ShowSide(CardLayout::Front);
        Fields(20);
        screen.NewUser("900", true);
    }

    TDM_PopupGadgets gadgets;
    TdmDDBB ddbb;
    TCardLog cardLog{ddbb};
    TFUserPhoto screen{ddbb, cardLog, gadgets};
};

// The card as the outputs draw it: a card document on a template file of its own, with the
// background of the screen's card and the user as the card screen reads it; no screen is built.
struct TDocumentCardSite
{
    TDocumentCardSite()
    {
        // A file of its own: the screen's is held by the screen.
        ddbb.connectar(Site().home.filePath("document.db"));
        document.New(TCardDocument::DefaultCardName);
        document.SetBackground(QImage(PICTORA_CARD_BACKGROUND));
        user = ReadCardUser(Site().api, "900");
        photo = ReadCardPhoto(*user, true);
    }

    // The shown side's fields made anew, as the screen's benchmarks lay them out.
    void Fields(int count)
    {
        while (!document.Shown().fields.isEmpty())
            document.RemoveField(0);
        for (int i = 0; i < count; ++i)
            document.AddField(FieldKinds.at(i % FieldKinds.size()), FieldFrame(i));
    }

    // 20 fields on the front, 10 and the background on the back.
    void TwoSides()
    {
        Fields(10);
        document.SetShownSide(TCardDocument::Back);
        document.SetBackground(QImage(PICTORA_CARD_BACKGROUND));
        Fields(10);
        document.SetShownSide(TCardDocument::Front);
        Fields(20);
    }

    // The codes beside the fields already there.
    void AddCodes()
    {
        for (const TBenchCode &code : Codes)
            document.SetFieldText(document.AddField(code.kind, code.frame), code.text);
    }

    TDocumentCard Card() const
    {
        const TUser &shown = *user;
        return TDocumentCard(
            document, {[&shown](const QString &name) { return UserPlaceholderValue(shown, name); }, photo});
    }

    TdmDDBB ddbb;
    TCardDocument document{ddbb};
    std::unique_ptr<TUser> user;
    QImage photo;
};

std::unique_ptr<TCardScreen> TheScreen;
std::unique_ptr<TDocumentCardSite> TheCard;

TCardScreen &Screen()
{
    if (!TheScreen)
        TheScreen = std::make_unique<TCardScreen>();
    return *TheScreen;
}

TDocumentCardSite &DocumentCard()
{
    if (!TheCard)
        TheCard = std::make_unique<TDocumentCardSite>();
    return *TheCard;
}

// 360 moves, out by up to 30 units right and 60 down and back, each followed by a repaint.
void BM_DragTenSelectedFrames20Fields(benchmark::State &state)
{
    TCardScreen &card = Screen();
    card.TwoSides();
    TFUserPhoto &screen = card.screen;
    screen.resize(1400, 900);
    screen.show();
    QCoreApplication::processEvents();
    screen.cardView()->Fit();
    QList<TRectangle *> ten;
    // The photo's row has the screen's photo frame: ten frames of the others.
    for (int i = 0; ten.size() < 10; ++i)
        if (screen.cardFields()->Kind(i) != CardKind::Photo)
            ten << screen.cardFields()->Item(i)->RCapture;
    screen.selection()->Select(ten);
    const QPointF press = ten.first()->Geometry().center();
    const int moves = 360;
    for (auto _ : state) {
        SendSceneMouse(*screen.Scene(), QEvent::GraphicsSceneMousePress, press);
        for (int i = 1; i <= moves; ++i) {
            const int phase = i % 120;
            const qreal offset = phase <= 60 ? phase : 120 - phase;
            SendSceneMouse(*screen.Scene(), QEvent::GraphicsSceneMouseMove,
                           press + QPointF(offset / 2, offset));
            screen.cardView()->viewport()->repaint();
        }
        SendSceneMouse(*screen.Scene(), QEvent::GraphicsSceneMouseRelease, press);
    }
    if (screen.selection()->Selected().size() != 10)
        state.SkipWithError("the selection was lost");
    state.counters["time_per_move"] =
        benchmark::Counter(double(moves) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    screen.hide();
}

void BM_OpenUserCard20Fields(benchmark::State &state)
{
    Screen().Fields(20);
    for (auto _ : state)
        Screen().screen.NewUser("900", true);
}

void BM_SaveTemplate50Fields(benchmark::State &state)
{
    Screen().Fields(50);
    for (auto _ : state)
        Screen().screen.cardFields()->CardTemplate_Save();
}

void BM_LoadTemplate50Fields(benchmark::State &state)
{
    Screen().ddbb.CardDesignSave(FiftyFieldDesign());
    Screen().screen.NewUser("900", true);
    for (auto _ : state)
        Screen().screen.cardFields()->CardTemplate_Load(FiftyFields);
}

void BM_SwitchSide50Fields(benchmark::State &state)
{
    Screen().ddbb.CardDesignSave(FiftyFieldDesign());
    Screen().screen.NewUser("900", true);
    Screen().screen.cardFields()->CardTemplate_Load(FiftyFields);
    bool back = false;
    for (auto _ : state) {
        back = !back;
        Screen().screen.ShowSide(back ? CardLayout::Back : CardLayout::Front);
    }
}

void BM_BaselinePngEncodeOfTheBackground(benchmark::State &state)
{
    const QImage background = DocumentCard().document.Shown().background;
    for (auto _ : state)
        benchmark::DoNotOptimize(ImageToBase64(background));
}

void RenderCard600dpi(benchmark::State &state, bool withCodes)
{
    TDocumentCardSite &site = DocumentCard();
    site.Fields(20);
    if (withCodes)
        site.AddCodes();
    // As printed: the side drawn by the renderer.
    TDocumentCard card = site.Card();
    QImage page(PrintedCard, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&page);
        card.PaintSide(0, painter, QRectF(QPointF(0, 0), QSizeF(PrintedCard)), {});
    }
}

void BM_RenderCard600dpi(benchmark::State &state)
{
    RenderCard600dpi(state, false);
}

void BM_RenderCard600dpiWithBarcodeAndQr(benchmark::State &state)
{
    RenderCard600dpi(state, true);
}

void BM_BaselineDrawBackground600dpi(benchmark::State &state)
{
    const QPixmap background = QPixmap::fromImage(DocumentCard().document.Shown().background);
    QImage page(PrintedCard, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&page);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(QRectF(QPointF(0, 0), QSizeF(PrintedCard)), background, QRectF(background.rect()));
    }
}

void BM_PreviewTwoSidedCard(benchmark::State &state)
{
    DocumentCard().TwoSides();
    TDocumentCard card = DocumentCard().Card();
    for (auto _ : state) {
        TCardPreview preview(card, {}, QString(), nullptr);
        benchmark::DoNotOptimize(preview.Pages().size());
    }
}

void BM_ExportTwoSidedPdf(benchmark::State &state)
{
    DocumentCard().TwoSides();
    TDocumentCard card = DocumentCard().Card();
    const QString path = Site().home.filePath("card.pdf");
    for (auto _ : state)
        CardOutput::ExportPdf(card, path, {});
    state.counters["pdf_kb"] = double(QFileInfo(path).size()) / 1024;
}

BENCHMARK(BM_DragTenSelectedFrames20Fields)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_OpenUserCard20Fields)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveTemplate50Fields)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadTemplate50Fields)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SwitchSide50Fields)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BaselinePngEncodeOfTheBackground)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderCard600dpi)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderCard600dpiWithBarcodeAndQr)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BaselineDrawBackground600dpi)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreviewTwoSidedCard)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportTwoSidedPdf)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(argc, argv, [] {
        TheCard.reset();
        TheScreen.reset();
        TheSite.reset();
    });
}

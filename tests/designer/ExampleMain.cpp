// The designer's pieces working together, for a look by hand: a card with field frames to drag
// and resize, a style gadget for the selected field, the free-text editor and the template list.
//   designer_example [--scripted]   (--scripted drags, styles and opens the list by itself)
#include "canvas/ButtonPopup.h"
#include "canvas/CanvasImage.h"
#include "canvas/Icons.h"
#include "canvas/RectangleControl.h"
#include "card/Placeholders.h"
#include "designer/CardListBox.h"
#include "designer/FreeText.h"
#include "designer/PopupGadgets.h"
#include "designer/TextItem.h"
#include "server_api/BS2_API_CustomTypes.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <vector>

namespace {

// A frame and the text it controls. The scene owns both items, so the pointers must not be used
// once it is gone.
struct TField
{
    TRectangle *frame;
    TText *text;
};

// Builds a text, a frame over it and a resize handle, and returns the first two. The text is added
// to the scene before the frame, so with equal Z values the frame is stacked on top. Only the
// frame is given the rectangle, and that comes last, when the handle and the text are already
// attached to it.
TField AddField(QGraphicsScene &scene, const QRectF &rect, const QString &text, const TTextSettings &style)
{
    auto *item = new TText;
    item->SetText(text);
    item->SetSettings(style);
    auto *frame = new TRectangle;
    auto *handle = new TRectangle;
    handle->SetGeometry(QRectF(0, 0, 15, 15));
    scene.addItem(item);
    scene.addItem(frame);
    frame->SetSizeRec(handle);
    frame->SetControl(item);
    frame->SetGeometry(rect);
    return {frame, item};
}

// Delivers a made-up mouse event straight to the scene and returns once it is handled. As in real
// Qt events, button is the one that caused the event and buttons are those still held: a move has
// no cause but holds the left button, and a release is caused by the left button with none held
// any more.
void SendMouse(QGraphicsScene &scene, QEvent::Type type, QPointF pos)
{
    QGraphicsSceneMouseEvent event(type);
    event.setScenePos(pos);
    event.setButton(type == QEvent::GraphicsSceneMouseMove ? Qt::NoButton : Qt::LeftButton);
    event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::LeftButton);
    QCoreApplication::sendEvent(&scene, &event);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Declared before window, so it outlives the gadget and the editor that window owns. The
    // editor is given a picture list that comes from here.
    TDM_PopupGadgets gadgets;

    QWidget window;
    window.setWindowTitle("Pictora designer pieces");
    auto *layout = new QHBoxLayout(&window);

    QGraphicsScene scene(0, 0, 435, 273);
    auto *image = new TCanvasImage;
    image->SetSize(QSizeF(435, 273));
    image->SetPicture(QPixmap(PICTORA_CARD_BACKGROUND));
    scene.addItem(image);

    TUser user;
    user.SetUserId("1042");
    user.SetName(QString::fromUtf8("김민준"));
    user.SetEmail("minjun@example.org");
    TTextSettings style;
    style.FontFamily = "Liberation Sans";
    style.FontSize = 20;
    style.Bold = true;
    const QString freeText = "Welcome, {name}!\nId {user_id}";
    const auto valueOf = [&](const QString &name) { return UserPlaceholderValue(user, name); };
    // The order matters below: field 0 is the free text, 1 the email and 2 the photo frame, and
    // the handlers pick them by index.
    std::vector<TField> fields{
        AddField(scene, QRectF(20, 20, 250, 60), ReplacePlaceholders(freeText, valueOf), style),
        AddField(scene, QRectF(20, 190, 200, 30), user.Email(), style),
        AddField(scene, QRectF(300, 40, 76, 100), "<show photo>", style),
    };
    auto *modified = new QLabel("not modified");
    // A left press is offered to the photo frame first and then to the two text fields; the first
    // Activar that returns true ends the search. The photo frame passes 76, its starting width,
    // where the text fields pass -1.
    image->OnMouseDown = [&](Qt::MouseButton button, Qt::KeyboardModifiers, QPointF pos) {
        if (button != Qt::LeftButton)
            return;
        if (fields[2].frame->Activar(
                image, float(pos.x()), float(pos.y()), [&] { modified->setText("modified: photo frame"); },
                true, 76))
            return;
        for (size_t i = 0; i < 2; ++i)
            if (fields[i].frame->Activar(
                    image, float(pos.x()), float(pos.y()),
                    [&, i] { modified->setText(QStringLiteral("modified: field %1").arg(i)); }, true, -1))
                return;
    };
    auto *view = new QGraphicsView(&scene);
    view->setFixedSize(440, 278);
    layout->addWidget(view);

    auto *side = new QVBoxLayout;
    TText *styled = fields[0].text;
    // The gadget does not touch the text itself. It hands each edited style to the first callback,
    // which sets it on field 0, and reports the change through the second.
    TGadgetText *gadget = gadgets.CreateGadgetText(
        &window, styled->Settings(), [styled](const TTextSettings &style) { styled->SetSettings(style); },
        [&] { modified->setText("modified: style"); });
    side->addWidget(gadget);

    auto *cardListButton = new TButtonPopup(&window);
    cardListButton->setText("Card List");
    auto *listPopup = new TPopup(cardListButton, &window);
    auto *list = new TCardListBox(listPopup, 120, 200);
    listPopup->setFixedSize(120, 200);
    new TCardListBoxItem(list, "New Card", {true, false, false}, 0xFF000000, 14);
    new TCardListBoxItem(list, "Delete Card", {true, false, false}, 0xFF000000, 14);
    for (const char *name : {"card-1", "Visitors", "Staff"})
        new TCardListBoxItem(list, name, {}, 0xFF000000, 14);
    listPopup->SetTag(1);
    cardListButton->SetPopup(listPopup);
    side->addWidget(cardListButton);

    // A reference into gadgets, not a list of its own.
    const TImageList &varis = gadgets.Image_Varis();
    // On OK the placeholders are filled in again from the user, so the card shows values while the
    // editor keeps the names. The row is ignored because the example has a single free text.
    auto *editor = new TFreeText(&window, 298, 134, 111, varis, 1, 2, [&](int, const QString &text) {
        fields[0].text->SetText(ReplacePlaceholders(text, valueOf));
        modified->setText("modified: free text");
    });
    editor->listBox()->addItems(UserPlaceholderList(user));
    // The editor gets the raw text with {name} and {user_id}, not the filled-in one, so that the
    // placeholders can still be edited.
    editor->Text(0, freeText);
    side->addWidget(editor);
    side->addWidget(modified);
    side->addStretch();
    layout->addLayout(side);
    window.show();

    if (app.arguments().contains("--scripted")) {
        // Runs once, 300 ms after the event loop gets going, when the window has been shown. The
        // captured locals of main are still alive then, since exec has not returned, and with
        // window as the context the call is dropped if the window goes first.
        QTimer::singleShot(300, &window, [&] {
            // Drag the email field 60 right and 30 up, in steps of 2, and pull the photo frame's handle.
            SendMouse(scene, QEvent::GraphicsSceneMousePress, QPointF(30, 200));
            for (int i = 1; i <= 30; ++i)
                SendMouse(scene, QEvent::GraphicsSceneMouseMove, QPointF(30 + 2 * i, 200 - i));
            SendMouse(scene, QEvent::GraphicsSceneMouseRelease, QPointF(90, 170));
            // The photo frame spans (300, 40) to (376, 140), so this press lands 6 units inside
            // its bottom right corner, within the size of a 15 by 15 handle. Ten moves of (1, 2)
            // then end at (380, 154).
            SendMouse(scene, QEvent::GraphicsSceneMousePress, QPointF(370, 134));
            for (int i = 1; i <= 10; ++i)
                SendMouse(scene, QEvent::GraphicsSceneMouseMove, QPointF(370 + i, 134 + 2 * i));
            SendMouse(scene, QEvent::GraphicsSceneMouseRelease, QPointF(380, 154));
            // Style label 1 is italic, and horizontal alignment button 2 is right.
            gadget->StyleLabelClick(1);
            gadget->AlignButtonClick(gadget->AlignButtons(false)[2]);
            // Read back only after the gadget's two changes, so that setting the colour keeps the
            // new slant and alignment.
            TTextSettings red = fields[0].text->Settings();
            red.FontColor = 0xFFC01010;
            fields[0].text->SetSettings(red);
            cardListButton->click();
        });
    }
    return app.exec();
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Every box the program opens, and every tab, in both languages and on a
// light and on a dark desktop palette: each text must stand out from what is
// drawn behind it by a contrast ratio of at least 4.5:1, read from the
// rendered pixels, and each box must fit on a 1366x768 screen. The screen is
// an offscreen one of that size.
#include "app/main_window.h"
#include "chat/chat_tab.h"
#include "common/clock.h"
#include "decoder/decoder_tab.h"
#include "rendered_contrast.h"
#include "support/game_controls.h"
#include "support/recording_audio_output.h"
#include "support/scripted_paddle.h"
#include "support/selection_controls.h"
#include "support/window_parts.h"
#include "training/character_selection_panel.h"
#include "training/jogo_tab.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// main() writes this size into the offscreen screen's description and initTestCase() checks that
// the platform took it, so one change here moves both.
constexpr int SCREEN_WIDTH = 1366, SCREEN_HEIGHT = 768;
// A reading fails only below this value: exactly 4.5 passes.
constexpr double LEAST_RATIO = 4.5;

// Opens one thing to read on a shown window and returns the window it is in.
using Opener = std::function<QWidget*(MainWindow&)>;

// The style is made only to be asked for its palette and is deleted on return; the palette is a
// value of its own and outlives it. cleanup() uses the same palette to put the application back.
QPalette light_palette()
{
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    return fusion->standardPalette();
}

// What a desktop with a dark theme hands to every program.
QPalette dark_palette()
{
    // setColor() without a colour group sets the active, inactive and disabled groups alike, so
    // disabled text gets the same colours here as enabled text. Roles not set below keep what a
    // default palette holds.
    QPalette palette;
    const QColor window("#2B2B2B"), base("#1E1E1E"), text("#F2F2F2");
    for (auto role : {QPalette::Window, QPalette::Button, QPalette::AlternateBase})
        palette.setColor(role, window);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::ToolTipBase, base);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                      QPalette::ToolTipText, QPalette::BrightText})
        palette.setColor(role, text);
    // Dimmer than the text but still readable: by the WCAG formula about 5.9:1 on the base colour
    // and 5.0:1 on the window colour.
    palette.setColor(QPalette::PlaceholderText, QColor("#9A9A9A"));
    palette.setColor(QPalette::Highlight, QColor("#3D7AD6"));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    return palette;
}

// The last box in the order of the window's object tree, or null when it has none. That is the box
// just opened as long as a test opens a single one.
QMessageBox* last_box(MainWindow& window)
{
    const auto boxes = window.findChildren<QMessageBox*>();
    return boxes.isEmpty() ? nullptr : boxes.last();
}

// Gives null when no box was opened or when it is not exposed in time; the test turns that null
// into a failure. The openers call this right after their click or call, so it needs boxes that do
// not wait for an answer before returning: a blocking box would never let the opener get here.
QWidget* shown_box(MainWindow& window)
{
    QMessageBox* box = last_box(window);
    if (box && !QTest::qWaitForWindowExposed(box))
        return nullptr;
    return box;
}

// Returns the main window, not the page: the picture then takes in the tab bar and all else around
// the page, and the test can tell a tab from a box by comparing with the window.
QWidget* tab(MainWindow& window, int index)
{
    WindowParts(window).tabs()->setCurrentIndex(index);
    return &window;
}

// Brings the game tab to the state it shows when started with an empty selection. All four lists
// must be cleared before the click, as one box left checked would leave something to play.
QWidget* game_with_nothing_selected(MainWindow& window)
{
    const GameControls game(*WindowParts(window).jogo_tab());
    const SelectionControls panel(*game.panel);
    for (const auto* list : {&panel.letter_checkboxes, &panel.number_checkboxes,
                             &panel.special_checkboxes, &panel.commons_checkboxes})
        for (QCheckBox* box : *list)
            box->setChecked(false);
    // click() acts on an enabled button even when its tab is not in front, so the switch to the
    // tab can come last.
    game.start_button->click();
    return tab(window, 2);
}

QWidget* chat_with_text(MainWindow& window)
{
    // An empty chat would give little text to measure, so a notice and a line for each of two
    // destinations are put in first.
    ChatTab& chat = *WindowParts(window).chat_tab();
    chat.save_nickname(); // a notice in the text chat
    chat.route_text(QStringLiteral("cw"), QStringLiteral("CQ DE PY2AAA"));
    chat.route_text(QStringLiteral("rx_tx"), QStringLiteral(".-.-"));
    // The tab is looked up by its widget, so this opener still works if the tabs change places;
    // those that pass a number do not.
    return tab(window, WindowParts(window).tabs()->indexOf(WindowParts(window).chat_tab()));
}

// The window and everything on it painted, as a screen would show it.
QImage rendered(QWidget* window)
{
    // Handling one event can post others, such as a layout change that then asks for a repaint, so
    // a single round could leave the picture half settled.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    return window->grab().toImage();
}

// Where a failing picture is left for a look.
QString keep_picture(const QImage& image, const QString& row)
{
    // Each run of other characters becomes one underscore: the row "en dark About box" gives
    // readability_en_dark_About_box.png. A later run of the same row overwrites it.
    QString name = row;
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
    const QString path = QDir::temp().filePath(QStringLiteral("readability_%1.png").arg(name));
    image.save(path);
    return path;
}

// A desktop style that puts icons on the buttons of dialogs, as several do.
class IconButtonsStyle : public QProxyStyle {
  public:
    // The proxy style takes ownership of the Fusion style it wraps.
    IconButtonsStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override
    {
        // Only this hint differs from Fusion, so an icon found on a button can be put down to it.
        // A message box keeps its buttons in a dialog button box, which asks for this hint.
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

} // namespace

// Test columns store their values by metatype, and a std::function has none of its own. The macro
// specialises a Qt template, so it has to stay outside the namespace above.
Q_DECLARE_METATYPE(Opener)

class ReadabilityTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase()
    {
        // Otherwise nothing here says anything about a small laptop screen.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // Qt Test runs none of the test functions when this one fails, so no row can pass on a
        // screen of another size.
        QCOMPARE(screen.size(), QSize(SCREEN_WIDTH, SCREEN_HEIGHT));
    }

    // Runs before each data row, so a language stored by one row cannot decide what the next one
    // shows.
    void init() { main_store().clear(); }

    // Runs after a failed row too, which a reset at the end of a test would not: a failed check
    // returns from the test at once.
    void cleanup()
    {
        QApplication::setPalette(light_palette());
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    }

    // The reading itself, on colours drawn by hand: what it measures on the
    // pixels is what the formula gives for the colours painted.
    void reading_measures_the_painted_colours_data()
    {
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("background");
        // The rows run from nearly invisible, about 1.07:1 here, to the greatest contrast there
        // is, 21:1 for black on white.
        QTest::newRow("theme text on a light dialog") << QColor("#E8E8E8") << QColor("#EFEFEF");
        QTest::newRow("theme text on the dark window") << QColor("#E8E8E8") << QColor("#101418");
        QTest::newRow("white on the buttons' blue") << QColor(Qt::white) << QColor("#2D6CDF");
        QTest::newRow("grey on the dark window") << QColor(Qt::gray) << QColor("#101418");
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white);
    }

    void reading_measures_the_painted_colours()
    {
        QFETCH(QColor, text);
        QFETCH(QColor, background);
        QLabel label(QStringLiteral("Morse table"));
        // The style sheet fixes both colours whatever the palette, and the padding leaves plain
        // background around the letters.
        label.setStyleSheet(QStringLiteral("QLabel { color: %1; background-color: %2; "
                                           "font-size: 14px; padding: 6px; }")
                                .arg(text.name(), background.name()));
        label.adjustSize();
        const QImage image = label.grab().toImage();
        const rendered_contrast::Reading reading = rendered_contrast::read(image, image.rect());
        // The colours must match exactly: a blend from the smoothed edge of a letter, taken as the
        // text colour, would fail here.
        QCOMPARE(reading.background, background);
        QCOMPARE(reading.text, text);
        QCOMPARE(reading.ratio, rendered_contrast::ratio(text, background));
    }

    void every_text_stands_out_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("dark_desktop");
        QTest::addColumn<Opener>("open");
        QTest::addColumn<bool>("is_box");
        const QList<std::pair<const char*, Opener>> boxes = {
            {"About box",
             [](MainWindow& w) {
                 WindowParts(w).about_button()->click();
                 return shown_box(w);
             }},
            {"language notice",
             [](MainWindow& w) {
                 // Turns 0 into 1 and 1 into 0. Choosing the entry already current would send no
                 // change signal; the sum works for two entries only.
                 WindowParts(w).language_combo()->setCurrentIndex(
                     1 - WindowParts(w).language_combo()->currentIndex());
                 return shown_box(w);
             }},
            {"settings saved",
             [](MainWindow& w) {
                 WindowParts(w).decoder_tab()->save_settings();
                 return shown_box(w);
             }},
            {"Morse table",
             [](MainWindow& w) {
                 WindowParts(w).decoder_tab()->show_morse_table();
                 return shown_box(w);
             }},
        };
        const QList<std::pair<const char*, Opener>> tabs = {
            {"decoder tab", [](MainWindow& w) { return tab(w, 0); }},
            {"trainer tab", [](MainWindow& w) { return tab(w, 1); }},
            {"game tab", [](MainWindow& w) { return tab(w, 2); }},
            {"game with nothing selected", game_with_nothing_selected},
            {"chat tab with text", chat_with_text},
        };
        // Two languages, two palettes and nine openers make 36 rows. A tag such as "pt light Morse
        // table" also names the row's picture, so tags must stay distinct.
        for (const QString& language : {QStringLiteral("en"), QStringLiteral("pt")}) {
            for (const bool dark : {false, true}) {
                const QString prefix =
                    language + (dark ? QStringLiteral(" dark ") : QStringLiteral(" light "));
                for (const auto& [name, open] : boxes)
                    QTest::newRow(qPrintable(prefix + name)) << language << dark << open << true;
                for (const auto& [name, open] : tabs)
                    QTest::newRow(qPrintable(prefix + name)) << language << dark << open << false;
            }
        }
    }

    void every_text_stands_out()
    {
        QFETCH(QString, language);
        QFETCH(bool, dark_desktop);
        QFETCH(Opener, open);
        QFETCH(bool, is_box);
        // Palette and language are set before the window is built, since nothing later in the test
        // hands them to it.
        QApplication::setPalette(dark_desktop ? dark_palette() : light_palette());
        main_store().setValue(QStringLiteral("language"), language);
        MainWindow window(platform(), true);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget* shown = open(window);
        QVERIFY(shown);
        // Catches an opener listed in the wrong group, which would skip the screen check or run it
        // on the main window.
        QCOMPARE(is_box, shown != &window);

        // The picture comes first because rendered() lets the layouts settle; areas measured
        // before that could lie beside the text in the picture.
        const QImage image = rendered(shown);
        const auto spots = rendered_contrast::text_spots(shown);
        // Without this a window in which no text was found would pass the loop below unread.
        QVERIFY(!spots.isEmpty());
        QStringList faint;
        for (const auto& spot : spots) {
            const auto reading = rendered_contrast::read(image, spot.area);
            // Faint texts are gathered, not failed one by one, so one run names them all. An entry
            // ends like "#e8e8e8 on #efefef, 1.07:1".
            if (reading.ratio < LEAST_RATIO)
                faint << QStringLiteral("%1: %2 on %3, %4:1")
                             .arg(spot.what, reading.text.name(), reading.background.name())
                             .arg(reading.ratio, 0, 'f', 2);
        }
        QVERIFY2(faint.isEmpty(),
                 qPrintable(faint.join(QStringLiteral("\n  ")) + QStringLiteral("\n  picture: ") +
                            keep_picture(image, QTest::currentDataTag())));

        if (is_box) {
            // The whole box, frame and OK button included, on the screen.
            const QRect screen = shown->screen()->availableGeometry();
            // Fails for a box that is too large and also for one that fits but is placed partly
            // off the screen.
            QVERIFY2(screen.contains(shown->frameGeometry()),
                     qPrintable(QStringLiteral("%1x%2 at %3,%4")
                                    .arg(shown->frameGeometry().width())
                                    .arg(shown->frameGeometry().height())
                                    .arg(shown->frameGeometry().x())
                                    .arg(shown->frameGeometry().y())));
            auto* ok = qobject_cast<QMessageBox*>(shown)->button(QMessageBox::Ok);
            QVERIFY(ok && ok->isVisible());
            // The button's corner is relative to the button itself and must be mapped to the
            // screen before the two can be compared.
            QVERIFY(screen.contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size())));
        }
    }

    // On a desktop whose style puts icons on dialog buttons the icon would be
    // drawn over the text of the theme's buttons: boxes show their text alone.
    void box_buttons_show_text_without_icon()
    {
        // The application takes ownership of the style, and cleanup() replaces it.
        QApplication::setStyle(new IconButtonsStyle);
        MainWindow window(platform(), true);
        const WindowParts parts(window);
        window.show();
        parts.decoder_tab()->save_settings();
        QMessageBox* box = last_box(window);
        QVERIFY(box);
        QVERIFY(QTest::qWaitForWindowExposed(box));
        const auto buttons = box->findChildren<QAbstractButton*>();
        QVERIFY(!buttons.isEmpty());
        for (QAbstractButton* button : buttons) {
            QVERIFY(!button->text().isEmpty());
            QVERIFY2(button->icon().isNull(), qPrintable(button->text()));
        }
    }

    // The table keeps every line, in one selectable text.
    void morse_table_keeps_its_whole_text_selectable()
    {
        MainWindow window(platform(), true);
        const WindowParts parts(window);
        window.show();
        parts.decoder_tab()->show_morse_table();
        QMessageBox* box = last_box(window);
        QVERIFY(box);
        QVERIFY(QTest::qWaitForWindowExposed(box));
        // The object name Qt itself gives to the label holding a message box's text.
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(label);
        QCOMPARE(label->text(), box->text());
        // 54 line breaks: a line added to the table or lost from it changes this count.
        QCOMPARE(label->text().count(QLatin1Char('\n')), 54);
        QVERIFY(label->textInteractionFlags() & Qt::TextSelectableByMouse);
    }

  private:
    static QSettings main_store()
    {
        // QSettings cannot be copied; returning it works because the object is built directly in
        // the caller. Objects for the same names in one process see each other's changes at once.
        return QSettings(QStringLiteral("kestrun"), QStringLiteral("Quorvel"));
    }
    Platform platform() { return Platform{paddle, audio, clock, clock}; }

    // Members of the test, so they outlive the windows, which are locals of the test methods.
    ScriptedPaddle paddle;
    SteadyClock clock;
    RecordingAudioOutput audio;
};

// The offscreen screen is made the size of a common laptop's before the
// application starts.
int main(int argc, char* argv[])
{
    QTemporaryDir folder;
    const QString config = folder.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    // At a dpr of 1 a grabbed picture has one pixel for each widget unit, so text areas can be
    // used on it unscaled.
    file.write(QStringLiteral(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": %1,
                                 "height": %2, "logicalDpi": 96, "logicalBaseDpi": 96,
                                 "dpr": 1}]})")
                   .arg(SCREEN_WIDTH)
                   .arg(SCREEN_HEIGHT)
                   .toUtf8());
    // Closing writes out what is still buffered; the platform plugin reads the file while the
    // application is constructed.
    file.close();
    // The platform is chosen in the QApplication constructor, so setting this afterwards would
    // have no effect.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    QApplication app(argc, argv);
    // The same style cleanup() restores, so the first test starts like the later ones.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    ReadabilityTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "readability_test.moc"

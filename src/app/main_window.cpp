// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main_window.h"

#include "app/keyboard_paddle.h"
#include "app/startup_trace.h"
#include "chat/chat_connection.h"
#include "chat/chat_protocol.h"
#include "chat/chat_tab.h"
#include "chat/cw_chat_session.h"
#include "common/clock.h"
#include "common/language_manager.h"
#include "common/stored_setting.h"
#include "decoder/decoder_tab.h"
#include "keying/engine/keying_engine.h"
#include "keying/engine/keying_station.h"
#include "keying/engine/operator_settings.h"
#include "keying/paddle/paddle_reader.h"
#include "keying/reading/character_stream.h"
#include "progress/progress_tab.h"
#include "progress/sqlite_progress_store.h"
#include "training/jogo_tab.h"
#include "training/training_settings.h"
#include "training/treino_auditivo_tab.h"
#include "ui/elided_label.h"
#include "ui/info_box.h"
#include "ui/theme.h"
#include "wiring/tab_context.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

#include <array>

MainWindow::MainWindow(const Platform& platform, bool audio_ok, QWidget* parent,
                       KeyingStation* given_station, TabBuilding building)
    : QMainWindow(parent),
      settings(std::make_unique<QSettings>(QStringLiteral("kestrun"), QStringLiteral("Quorvel"))),
      world(platform), audio_open(audio_ok), station(given_station)
{
    setWindowTitle(QStringLiteral("Kestrun"));
    const QScreen* shown_on = screen() ? screen() : QGuiApplication::primaryScreen();
    const std::optional<QRect> area =
        shown_on ? opening_geometry(shown_on->availableGeometry()) : std::nullopt;
    if (area)
        setGeometry(*area);
    else
        resize(PREFERRED_SIZE);
    if (building == TabBuilding::AfterMapped)
        return;
    if (!station) {
        own_station = std::make_unique<KeyingStation>(world.paddle, world.audio, world.monotonic);
        station = own_station.get();
    }
    build_first_frame();
    if (building == TabBuilding::AtOnce)
        build_hidden_tabs();
}

void MainWindow::fill(bool audio_ok, KeyingStation& keying_station)
{
    if (tabs)
        return;
    audio_open = audio_ok;
    station = &keying_station;
    build_first_frame();
}

void MainWindow::build_first_frame()
{
    const QString code =
        StoredSetting::text(*settings, QStringLiteral("language"), QStringLiteral("en"));
    lang = std::make_unique<LanguageManager>(code);
    StartupTrace::mark("settings and language");

    // Set before any child exists, so each widget is polished once, with it,
    // rather than polished plainly and then again.
    apply_style();
    StartupTrace::mark("style sheet");

    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("mainTabs"));
    setCentralWidget(tabs);
    build_status_bar(audio_open);
    StartupTrace::mark("status bar");
    // A tab chosen before they are built is built first: connected before
    // the tabs' shown hooks are. The first page's own arrival is not a choice.
    connect(tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (index > 0)
            build_hidden_tabs();
    });
    build_tabs();
    keyboard = new KeyboardPaddle(keying(), *this);
    StartupTrace::mark("first frame built");
}

MainWindow::~MainWindow()
{
    // The tabs refer to the store, the catalogue and the engine: they go first.
    delete takeCentralWidget();
    delete keyboard;
}

KeyingEngine& MainWindow::keying()
{
    return station->engine();
}

void MainWindow::build_tabs()
{
    // The keying follows the operator's settings from the start.
    operator_settings = std::make_unique<OperatorSettings>(*settings);
    keying().follow(*operator_settings);
    characters = std::make_unique<CharacterStream>(keying());
    context = std::make_unique<TabContext>(
        TabContext{*settings, *lang, world, keying(), *characters, *operator_settings});
    decoder_tab = new DecoderTab(*context);
    StartupTrace::mark("decoder tab");
    tabs->addTab(decoder_tab, lang->get(QStringLiteral("tab_decoder")));
    // The other tabs' texts are in the first frame; their pages may come later.
    for (const char* key : HIDDEN_TAB_TEXTS)
        tabs->addTab(new QWidget, lang->get(QString::fromLatin1(key)));
    // The Progress tab keys nothing: while it is shown no keyer runs. A tab
    // not built yet is never shown.
    shown_hooks = {[this](bool shown) { decoder_tab->set_shown(shown); },
                   [this](bool shown) { auditivo_tab->set_shown(shown); },
                   [this](bool shown) { jogo_tab->set_shown(shown); },
                   [this](bool shown) { chat_tab->set_shown(shown); },
                   [this](bool shown) {
                       if (shown)
                           keying().set_route(KeyingEngine::Route::None);
                   }};
    connect(tabs, &QTabWidget::currentChanged, this, &MainWindow::show_tab);
    show_tab(tabs->currentIndex());

    connect(&keying(), &KeyingEngine::device_changed, this, &MainWindow::show_device);
    // The reader may have found the paddle before the line above was made.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (station->paddle_reader().present())
                show_device(true);
        },
        Qt::QueuedConnection);
    connect(&keying(), &KeyingEngine::paddles_changed, this,
            [this](bool dot, bool dash, double) { show_paddles(dot, dash); });
}

// Once the first frame is painted the rest is built, in the next turn of the
// event loop, so the window shows as soon as it can.
void MainWindow::paintEvent(QPaintEvent* event)
{
    QMainWindow::paintEvent(event);
    if (!first_frame_painted) {
        first_frame_painted = true;
        StartupTrace::mark("first frame painted");
    }
    if (!hidden_tabs_asked) {
        hidden_tabs_asked = true;
        QTimer::singleShot(0, this, &MainWindow::build_hidden_tabs);
    }
}

// The placeholders give way to the real tabs, at the same places and with the
// same texts; the tab shown stays shown.
void MainWindow::build_hidden_tabs()
{
    if (progress_tab)
        return;
    hidden_tabs_asked = true;
    open_progress_store(world);
    // The exercises' own store: their selections, profiles and Koch lessons.
    training_store =
        std::make_unique<QSettings>(QStringLiteral("Varnholt"), QStringLiteral("Quorvel"));
    training_settings = std::make_unique<TrainingSettings>(*training_store);
    auditivo_tab = new TreinoAuditivoTab(*context, *training_settings);
    jogo_tab = new JogoTab(*context, *training_settings);
    const QString client_id = chat_protocol::new_client_id();
    chat_tab = new ChatTab(
        *context,
        std::make_unique<ChatConnection>(
            ChatConnection::options_from_settings(*settings, client_id)),
        std::make_unique<CwChatSession>(keying(), *characters, *operator_settings, world.wall),
        client_id);
    auditivo_tab->set_progress_store(*progress_store);
    jogo_tab->set_progress_store(*progress_store);
    progress_tab = new ProgressTab(*lang, *progress_store, world.wall);
    StartupTrace::mark("other tabs");

    const std::array<QWidget*, HIDDEN_TAB_TEXTS.size()> pages{auditivo_tab, jogo_tab, chat_tab,
                                                              progress_tab};
    const QSignalBlocker quiet(tabs);
    const int current = tabs->currentIndex();
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const int index = static_cast<int>(i) + 1;
        QWidget* placeholder = tabs->widget(index);
        tabs->removeTab(index);
        tabs->insertTab(index, pages[i], lang->get(QString::fromLatin1(HIDDEN_TAB_TEXTS[i])));
        delete placeholder;
    }
    tabs->setCurrentIndex(current);
    if (!progress_store->available())
        report_statistics_off(progress_store->failure());
}

// The tab left is told first, so the one shown has the last word (its keyer).
void MainWindow::show_tab(int index)
{
    if (index == shown_index)
        return;
    if (shown_index >= 0 && shown_index < static_cast<int>(shown_hooks.size()))
        shown_hooks[static_cast<std::size_t>(shown_index)](false);
    shown_index = index;
    if (index >= 0 && index < static_cast<int>(shown_hooks.size()))
        shown_hooks[static_cast<std::size_t>(index)](true);
}

std::optional<QRect> MainWindow::opening_geometry(const QRect& available)
{
    if (available.width() >= PREFERRED_SIZE.width() &&
        available.height() >= PREFERRED_SIZE.height())
        return std::nullopt;
    return available;
}

// One store for the whole run; the run's start time names its session.
void MainWindow::open_progress_store(const Platform& platform)
{
    progress_store = std::make_unique<SqliteProgressStore>(
        SqliteProgressStore::default_path(), static_cast<qint64>(platform.wall.now() * 1000.0));
    progress_store->set_failure_callback(
        [this](const QString& reason) { report_statistics_off(reason); });
    progress_store->set_refusal_callback([this](const QString& reason) {
        // Only this answer is lost: statistics stay on, and a store that
        // fails later still says so.
        if (!statistics_off_reported)
            statistics_label->set_full_text(lang->get(QStringLiteral("answer_not_stored")) +
                                            QStringLiteral(" (") + reason + QStringLiteral(")"));
    });
}

void MainWindow::report_statistics_off(const QString& reason)
{
    if (statistics_off_reported)
        return;
    statistics_off_reported = true;
    statistics_label->set_full_text(lang->get(QStringLiteral("statistics_off")) +
                                    QStringLiteral(" (") + reason + QStringLiteral(")"));
}

void MainWindow::build_status_bar(bool audio_ok)
{
    hid_label = new QLabel(lang->get(QStringLiteral("hid_waiting")));
    audio_label = new QLabel(
        lang->get(audio_ok ? QStringLiteral("audio_ok") : QStringLiteral("audio_unavailable")));
    dot_label = new QLabel(QStringLiteral("DOT: OFF"));
    dash_label = new QLabel(QStringLiteral("DASH: OFF"));
    language_combo = new QComboBox;
    language_combo->setObjectName(QStringLiteral("languageCombo"));
    language_combo->addItem(QStringLiteral("English"), QStringLiteral("en"));
    language_combo->addItem(QStringLiteral("Português"), QStringLiteral("pt"));
    if (lang->language == QStringLiteral("pt"))
        language_combo->setCurrentIndex(1);
    // Connected only now, so start-up never runs the change.
    connect(language_combo, &QComboBox::currentIndexChanged, this, &MainWindow::change_language);
    about_button = new QPushButton(QStringLiteral("About"));
    about_button->setObjectName(QStringLiteral("aboutButton"));
    hid_label->setObjectName(QStringLiteral("paddleStatus"));
    audio_label->setObjectName(QStringLiteral("audioStatus"));
    dot_label->setObjectName(QStringLiteral("dotStatus"));
    dash_label->setObjectName(QStringLiteral("dashStatus"));
    connect(about_button, &QPushButton::clicked, this, &MainWindow::show_about);
    // The statistics' news takes the room the fixed fields leave, cut to fit.
    statistics_label = new ElidedLabel;
    statistics_label->setObjectName(QStringLiteral("statisticsStatus"));
    statusBar()->addWidget(statistics_label, 1);

    for (QWidget* widget :
         {static_cast<QWidget*>(hid_label), static_cast<QWidget*>(audio_label),
          static_cast<QWidget*>(dot_label), static_cast<QWidget*>(dash_label),
          static_cast<QWidget*>(language_combo), static_cast<QWidget*>(about_button)})
        statusBar()->addPermanentWidget(widget);
}

const LanguageManager& MainWindow::language() const
{
    return *lang;
}

void MainWindow::show_device(bool present)
{
    hid_label->setText(
        lang->get(present ? QStringLiteral("hid_connected") : QStringLiteral("hid_disconnected")));
}

void MainWindow::show_paddles(bool dot, bool dash)
{
    dot_label->setText(dot ? QStringLiteral("DOT: ON") : QStringLiteral("DOT: OFF"));
    dash_label->setText(dash ? QStringLiteral("DASH: ON") : QStringLiteral("DASH: OFF"));
}

void MainWindow::change_language(int index)
{
    const QString code = language_combo->itemData(index).toString();
    settings->setValue(QStringLiteral("language"), code);
    settings->sync();
    InfoBox::show(this, lang->get(QStringLiteral("language")),
                  lang->get(QStringLiteral("restart_to_apply")));
}

void MainWindow::show_about()
{
    auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("About"),
                                QStringLiteral("Kestrun\n\nVersion 1.0\n\n"
                                               "This software is intended for\n"
                                               "educational and training purposes."),
                                QMessageBox::Ok, this);
    box->setStyleSheet(QStringLiteral("QLabel { min-width: 420px; min-height: 180px; }"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("aboutBox"));
    box->open();
}

void MainWindow::apply_style()
{
    setStyleSheet(Theme::style_sheet());
}

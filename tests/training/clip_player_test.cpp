// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/recording_audio_output.h"
#include "support/test_environment.h"
#include "training/clip_player.h"
#include "training/training_morse.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// Sends standard output to a file while it lives; text() gives what was written.
class StdoutCapture {
  public:
    StdoutCapture()
    {
        // The file has a descriptor to hand to dup2 only once it is open.
        file.open();
        // Text printed earlier may still sit in the stdio buffer; without this flush it would end
        // up in the captured file.
        std::fflush(stdout);
        // Keeps a second descriptor on the real output, because dup2 closes the one it replaces.
        saved = ::dup(STDOUT_FILENO);
        ::dup2(file.handle(), STDOUT_FILENO);
    }
    // Puts standard output back also when a failed check leaves the test before text() is reached.
    ~StdoutCapture() { restore(); }
    // A copy would hold the same saved descriptor and close it a second time.
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // Ends the capture: what is printed after this call goes to the real output again. A second
    // call reads the same file once more.
    QString text()
    {
        restore();
        // A separate QFile starts reading at the beginning, while the capturing descriptor stands
        // at the end of what was written.
        QFile written(file.fileName());
        written.open(QIODevice::ReadOnly);
        return QString::fromUtf8(written.readAll());
    }

  private:
    // Does its work once: saved becomes -1, so the destructor running after text() changes
    // nothing.
    void restore()
    {
        if (saved < 0)
            return;
        // Captured text still in the buffer has to reach the file before the descriptor is
        // switched back, or it would be missing from text() and appear on the real output.
        std::fflush(stdout);
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
        saved = -1;
    }

    QTemporaryFile file;
    int saved = -1;
};

// Creates an empty file and the folders above it, relative to the working directory. Empty is
// enough here, as the tests look at which path is played and not at its sound.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

// Checks how ClipPlayer goes from an item and a language to a file, and what it prints when a file
// fails. A recording output stands in for the sound device, and the clips are empty files made by
// touch() in a temporary directory; the last test alone reads the real clip folders, through
// source_dir().
class ClipPlayerTest : public QObject {
    Q_OBJECT

  private slots:
    // Each test runs in an empty working directory of its own.
    void init()
    {
        previous_dir = QDir::currentPath();
        work_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(work_dir->isValid());
        // Clip folder names are relative, so the working directory decides which clips a test can
        // find.
        QVERIFY(QDir::setCurrent(work_dir->path()));
    }

    void cleanup()
    {
        // Leave the directory before it is deleted; otherwise the process would stand in a folder
        // that no longer exists when the next init() asks for the current path.
        QDir::setCurrent(previous_dir);
        work_dir.reset();
    }

    // Letters, digits and groups are their own clip names; a punctuation
    // mark (which a file name cannot, or should not, hold) has a word of its
    // own. That every item has its clip in both shipped folders is checked
    // against the files below, rather than against a copy of the name table,
    // which would only restate it.
    void base_names_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("base");
        QTest::newRow("letter") << "K"
                                << "K";
        QTest::newRow("digit") << "7"
                               << "7";
        QTest::newRow("group") << "QTH"
                               << "QTH";
        QTest::newRow("case kept") << "qth"
                                   << "qth";
        QTest::newRow("full stop") << "."
                                   << "ponto";
        QTest::newRow("question mark") << "?"
                                       << "interrogacao";
    }

    // Runs once for each row above; QFETCH finds a value by its column name, so the variable and
    // the column must be named alike.
    void base_names()
    {
        QFETCH(QString, item);
        QFETCH(QString, base);
        QCOMPARE(ClipPlayer::base_name(item), base);
    }

    void clip_folder_by_language_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("folder");
        QTest::newRow("pt") << "pt"
                            << "audios_morse_pt";
        QTest::newRow("en") << "en"
                            << "audios_morse_en";
        QTest::newRow("fr falls back to English") << "fr"
                                                  << "audios_morse_en";
        // The language code is compared whole: a regional form is not cut at its hyphen and gets
        // the English folder.
        QTest::newRow("pt-BR is not pt") << "pt-BR"
                                         << "audios_morse_en";
        QTest::newRow("empty") << ""
                               << "audios_morse_en";
    }

    void clip_folder_by_language()
    {
        QFETCH(QString, language);
        QFETCH(QString, folder);
        QCOMPARE(ClipPlayer::clip_folder(language), folder);
    }

    void choice_of_file_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("played"); // empty: nothing
        QTest::newRow("? plays interrogacao")
            << "?"
            << "en" << QStringList{"audios_morse_en/interrogacao.mp3"}
            << "audios_morse_en/interrogacao.mp3";
        QTest::newRow("group plays its own clip")
            << "QTH"
            << "en" << QStringList{"audios_morse_en/QTH.mp3"} << "audios_morse_en/QTH.mp3";
        QTest::newRow("K letter or group plays K.mp3")
            << "K"
            << "pt" << QStringList{"audios_morse_pt/K.mp3"} << "audios_morse_pt/K.mp3";
        // The files are listed, and so created, with the less preferred one first; the order of
        // creation therefore cannot explain the choice.
        QTest::newRow(".wav wins over .mp3")
            << "A"
            << "en" << QStringList{"audios_morse_en/A.mp3", "audios_morse_en/A.wav"}
            << "audios_morse_en/A.wav";
        QTest::newRow(".mp3 wins over .ogg")
            << "A"
            << "en" << QStringList{"audios_morse_en/A.ogg", "audios_morse_en/A.mp3"}
            << "audios_morse_en/A.mp3";
        QTest::newRow(".ogg alone")
            << "A"
            << "en" << QStringList{"audios_morse_en/A.ogg"} << "audios_morse_en/A.ogg";
        // Both sets hold the clip here, so the result shows which folder was asked for and not
        // merely which one had the file.
        QTest::newRow("fr uses the English set")
            << "B"
            << "fr" << QStringList{"audios_morse_pt/B.mp3", "audios_morse_en/B.mp3"}
            << "audios_morse_en/B.mp3";
        QTest::newRow("pt uses the Portuguese set")
            << "B"
            << "pt" << QStringList{"audios_morse_pt/B.mp3", "audios_morse_en/B.mp3"}
            << "audios_morse_pt/B.mp3";
        // A clip missing from the chosen set is not borrowed from the other one.
        QTest::newRow("other set only: silence")
            << "B"
            << "pt" << QStringList{"audios_morse_en/B.mp3"} << "";
        QTest::newRow("no clip folder") << "A"
                                        << "en" << QStringList{} << "";
        // Covers a name with no extension at all as well as an unlisted one.
        QTest::newRow("other formats are not tried")
            << "A"
            << "en" << QStringList{"audios_morse_en/A.flac", "audios_morse_en/A"} << "";
        // This row needs a file system that tells a.mp3 from A.mp3.
        QTest::newRow("case is kept") << "a"
                                      << "en" << QStringList{"audios_morse_en/A.mp3"} << "";
    }

    void choice_of_file()
    {
        QFETCH(QString, item);
        QFETCH(QString, language);
        QFETCH(QStringList, files);
        QFETCH(QString, played);
        for (const QString& file : files)
            touch(file);
        RecordingAudioOutput audio;
        StdoutCapture output;
        ClipPlayer::play_recorded_audio(audio, ClipPlayer::clip_folder(language), item);
        // Silence is an empty list, not a list holding one empty string.
        QCOMPARE(audio.clips(), played.isEmpty() ? QStringList() : QStringList{played});
        QCOMPARE(output.text(), QString()); // found or not, nothing is said
    }

    void damaged_clip_prints_one_line_and_the_next_plays()
    {
        touch("audios_morse_en/A.wav");
        touch("audios_morse_en/A.mp3");
        RecordingAudioOutput audio;
        // The .wav is tried first, so its failure has to be reported and passed over before the
        // .mp3 gets its turn.
        audio.failing_clips << "audios_morse_en/A.wav";
        StdoutCapture output;
        ClipPlayer::play_recorded_audio(audio, "audios_morse_en", "A");
        QCOMPARE(output.text(), QString("Unrecognized audio format: audios_morse_en/A.wav\n"));
        QCOMPARE(audio.clips(), QStringList{"audios_morse_en/A.mp3"});
    }

    // The lines come in the order of trying, .wav before .ogg. The .mp3 between them does not
    // exist and adds no line.
    void every_failing_candidate_prints_its_line()
    {
        touch("audios_morse_pt/interrogacao.wav");
        touch("audios_morse_pt/interrogacao.ogg");
        RecordingAudioOutput audio;
        audio.failing_clips << "audios_morse_pt/interrogacao.wav"
                            << "audios_morse_pt/interrogacao.ogg";
        StdoutCapture output;
        ClipPlayer::play_recorded_audio(audio, "audios_morse_pt", "?");
        QCOMPARE(output.text(),
                 QString("Unrecognized audio format: audios_morse_pt/interrogacao.wav\n"
                         "Unrecognized audio format: audios_morse_pt/interrogacao.ogg\n"));
        QVERIFY(audio.clips().isEmpty());
    }

    // With no sound device every clip fails the same way: said once a run,
    // not at every candidate of every item.
    void a_closed_output_is_told_once()
    {
        touch("audios_morse_pt/interrogacao.wav");
        touch("audios_morse_pt/interrogacao.ogg");
        touch("audios_morse_pt/A.mp3");
        RecordingAudioOutput closed(nullptr, false);
        StdoutCapture output;
        // These three calls have 2 + 1 + 2 = 5 existing files to try between them, yet one line is
        // expected in all.
        ClipPlayer::play_recorded_audio(closed, "audios_morse_pt", "?");
        ClipPlayer::play_recorded_audio(closed, "audios_morse_pt", "A");
        ClipPlayer::play_recorded_audio(closed, "audios_morse_pt", "?");
        QCOMPARE(output.text(), QString("Audio device not open\n"));
        QVERIFY(closed.clips().isEmpty());
    }

    // Every item the selection panel offers has a clip in both shipped sets,
    // and the sets hold exactly the 70 files that are meant to be there.
    void shipped_sets_cover_every_item()
    {
        // The single characters of the Morse table and the common groups together make up the
        // items to check.
        QStringList items;
        for (const auto& entry : training_morse::table())
            items << entry.first;
        items << training_morse::common_groups();
        for (const QString language : {"en", "pt"}) {
            const QDir folder(source_dir() + "/" + ClipPlayer::clip_folder(language));
            QVERIFY2(folder.exists(), qPrintable(folder.path()));
            for (const QString& item : items) {
                const QString file = ClipPlayer::base_name(item) + ".mp3";
                // The size of a missing file is 0, so this one check catches both an absent clip
                // and a nearly empty one.
                QVERIFY2(QFileInfo(folder.filePath(file)).size() > 1000,
                         qPrintable(folder.filePath(file)));
            }
            QStringList expected;
            for (const QString& item : items)
                expected << ClipPlayer::base_name(item) + ".mp3";
            // These clips are expected whether or not an item leads to them; a name that is
            // already in the list drops out below.
            for (const QString base : {"exclamacao", "apostrofo", "aspas", "e_comercial", "cifrao"})
                expected << base + QStringLiteral(".mp3");
            expected.removeDuplicates(); // the letter K and the group K share a clip
            // Counts the expected list itself, so that a change to the table or the groups shows
            // up here before the folder is compared.
            QCOMPARE(expected.size(), 70);
            QStringList present = folder.entryList(QDir::Files, QDir::Name);
            // Sorting both lists by the same string comparison leaves only the names themselves to
            // differ.
            expected.sort();
            present.sort();
            // Comparing whole lists also fails on a stray file in the folder, which the loop over
            // the items would not notice.
            QCOMPARE(present, expected);
        }
    }

  private:
    QString previous_dir;
    // Held by pointer so that each test can get a new directory; resetting it deletes the old one
    // with its files.
    std::unique_ptr<QTemporaryDir> work_dir;
};

// No widgets are used, so the test runs without a display.
QTEST_GUILESS_MAIN(ClipPlayerTest)
#include "clip_player_test.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// What the export leaves behind when its run fails part-way (the disk fills
// up, a later chapter cannot be written, the operator presses Ctrl-C), and
// the output files' commit: nothing half-made, and no temporary file.
#include "export/export_command.h"
#include "export/output_files.h"
#include "export/sndfile_writer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>

namespace {

// The real writer, made to fail as a full disk does: at a given block, or at
// the close that flushes the encoder. It counts the files it finished.
class FailingWriter final : public SoundFileWriter {
  public:
    // Counted from 0 over all the files of a run, since open() does not reset the count: 0 fails
    // the first write, and 600 can fall in a later chapter. At -1 the count, which starts at 0,
    // never matches.
    int fail_at_block = -1; // -1: never
    bool fail_at_finish_of_second = false;
    int finished = 0;
    int aborted = 0;

    bool supports(SoundFileFormat format, int sample_rate) const override
    {
        return real.supports(format, sample_rate);
    }
    bool open(const QString& path, SoundFileFormat format, int sample_rate) override
    {
        return real.open(path, format, sample_rate);
    }
    bool write(const std::int16_t* samples, int frames) override
    {
        // The count goes up on the failing call too, so exactly one write fails. The samples of
        // that call never reach the real writer.
        if (blocks++ == fail_at_block) {
            reason = QStringLiteral("No space left on device");
            return false;
        }
        return real.write(samples, frames);
    }
    bool finish() override
    {
        // True once one file is complete, so the first chapter closes normally and the next one
        // fails. Returning before real.finish() leaves the real file open for abort() to deal
        // with.
        if (fail_at_finish_of_second && finished == 1) {
            reason = QStringLiteral("No space left on device");
            return false;
        }
        ++finished;
        return real.finish();
    }
    void abort() override
    {
        ++aborted;
        real.abort();
    }
    // The injected reason wins once it is set. Until then a genuine libsndfile failure still shows
    // its own text, so a broken set-up is not mistaken for the planned one.
    QString error() const override { return reason.isEmpty() ? real.error() : reason; }

  private:
    SndfileWriter real;
    int blocks = 0;
    QString reason;
};

// Standard error as a file the test reads back.
class Messages {
  public:
    // tmpfile() has no name in the test's folder, so contents() does not count it, and the system
    // deletes it at fclose().
    Messages() : file(std::tmpfile()) {}
    ~Messages() { std::fclose(file); }
    Messages(const Messages&) = delete;
    Messages& operator=(const Messages&) = delete;
    std::FILE* stream() const { return file; }
    QString text() const
    {
        // C requires a flush or a reposition between writing and reading the same stream. The
        // rewind makes text() return everything since the start, not only what is new.
        std::fflush(file);
        std::rewind(file);
        QByteArray bytes;
        char buffer[512];
        // With an item size of 1, fread returns bytes, so a short last block is appended at its
        // true length and 0 ends the loop.
        while (const std::size_t read = std::fread(buffer, 1, sizeof buffer, file))
            bytes.append(buffer, static_cast<qsizetype>(read));
        return QString::fromUtf8(bytes);
    }

  private:
    std::FILE* file;
};

} // namespace

class ExportCommandTest : public QObject {
    Q_OBJECT
  private slots:
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // the files of another.
    void init();
    void leaves_nothing_when_it_fails_data();
    void leaves_nothing_when_it_fails();
    void progress_bar_only_when_asked_data();
    void progress_bar_only_when_asked();
    void chapter_names_data();
    void chapter_names();
    void commit_that_fails_leaves_nothing();

  private:
    // Hidden names are included, or a leftover temporary file starting with a dot would go
    // unnoticed. Sorting by name lets the tests compare whole lists.
    QStringList contents() const
    {
        return QDir(dir->path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    // The first entry is the program's name, as in argv. Options of a row go last.
    QStringList arguments(const QString& output, const QStringList& extra = {}) const
    {
        return QStringList{"kestrun", "--export", dir->filePath(QStringLiteral("book.txt")),
                           "--output", dir->filePath(output)} +
               extra;
    }

    // Replaced in init(); dropping the old QTemporaryDir deletes its folder with whatever a test
    // left there.
    std::unique_ptr<QTemporaryDir> dir;
};

void ExportCommandTest::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    QFile text(dir->filePath(QStringLiteral("book.txt")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    // Three chapters of 23.4 s each at 20 WPM: 252 blocks each at 44,100 Hz,
    // 46 at 8,000 Hz.
    QByteArray book;
    // The space that ends each "PARIS " also separates the next CHAPTER. One chapter is 390 units,
    // the closing gap included: 390 x 0.06 s = 23.4 s.
    for (int chapter = 1; chapter <= 3; ++chapter)
        book += "CHAPTER " + QByteArray::number(chapter) + " " + QByteArray("PARIS ").repeated(6);
    text.write(book);
}

void ExportCommandTest::leaves_nothing_when_it_fails_data()
{
    // The rows are built before init() has made a folder for them, hence the {dir} placeholder,
    // which the test fills in later.
    QTest::addColumn<QString>("output");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("fail_at_block");
    QTest::addColumn<bool>("fail_at_finish_of_second");
    QTest::addColumn<int>("interrupt_after");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    const QStringList chapters = {"--chapter-separator", "CHAPTER"};
    QTest::newRow("disk full in the first block")
        << "out.wav" << QStringList{} << 0 << false << -1 << 2
        << "kestrun: cannot write '{dir}/out.wav': No space left on device\n";
    // The whole book in one file at 8,000 Hz takes a little under 140 blocks, so block 100 fails
    // with much already written and more to come.
    QTest::newRow("disk full half-way")
        << "out.ogg" << QStringList{} << 100 << false << -1 << 2
        << "kestrun: cannot write '{dir}/out.ogg': No space left on device\n";
    // The message must name the chapter's final file, not the temporary one, and book-001.mp3,
    // already finished, must go as well.
    QTest::newRow("the second chapter's file cannot be completed")
        << "book.mp3" << chapters << -1 << true << -1 << 2
        << "kestrun: cannot write '{dir}/book-002.mp3': No space left on device\n";
    // Two chapters of 252 blocks use up 0 to 503 and the third takes 504 to 755, so block 600 is
    // inside the third.
    QTest::newRow("disk full in the last chapter")
        << "book.flac" << chapters << 600 << false << -1 << 2
        << "kestrun: cannot write '{dir}/book-003.flac': No space left on device\n";
    QTest::newRow("interrupted at once") << "out.wav" << QStringList{} << -1 << false << 0 << 130
                                         << "kestrun: interrupted: no file was written\n";
    // Chapters of 46 blocks put the 60th block in the second one, which is where the run stops if
    // it asks about once a block.
    QTest::newRow("interrupted in the second chapter")
        << "book.opus" << chapters << -1 << false << 60 << 130
        << "kestrun: interrupted: no file was written\n";
}

void ExportCommandTest::leaves_nothing_when_it_fails()
{
    QFETCH(QString, output);
    QFETCH(QStringList, options);
    QFETCH(int, fail_at_block);
    QFETCH(bool, fail_at_finish_of_second);
    QFETCH(int, interrupt_after);
    QFETCH(int, code);
    QFETCH(QString, message);

    FailingWriter writer;
    writer.fail_at_block = fail_at_block;
    writer.fail_at_finish_of_second = fail_at_finish_of_second;
    int asked = 0;
    Messages messages;
    // A negative limit short-circuits and never interrupts. Otherwise the first interrupt_after
    // questions get "no" and all later ones "yes": with 0 the very first is "yes".
    ExportCommand command(writer, messages.stream(), false,
                          [&] { return interrupt_after >= 0 && asked++ >= interrupt_after; });
    QCOMPARE(command.run(arguments(output, options)), code);
    QCOMPARE(messages.text(), message.replace(QLatin1String("{dir}"), dir->path()));
    QCOMPARE(contents(), QStringList{"book.txt"});
    // An empty folder alone could hide a writer left open; this makes sure the command told it to
    // give up.
    QVERIFY(writer.aborted > 0);
}

void ExportCommandTest::progress_bar_only_when_asked_data()
{
    QTest::addColumn<bool>("terminal");
    QTest::newRow("a terminal: the bar, wiped at the end") << true;
    QTest::newRow("a file or a pipe: not a character") << false;
}

void ExportCommandTest::progress_bar_only_when_asked()
{
    QFETCH(bool, terminal);
    SndfileWriter writer;
    Messages messages;
    // No interrupt callback is passed here, so the run goes to its end and returns 0.
    ExportCommand command(writer, messages.stream(), terminal);
    QCOMPARE(command.run(arguments(QStringLiteral("out.wav"))), 0);
    const QString text = messages.text();
    if (!terminal) {
        QCOMPARE(text, QString());
        return;
    }
    QVERIFY2(text.contains(QStringLiteral("[##############################] 100% out.wav")),
             qPrintable(text));
    // The percentage is padded to the width of "100%", so the text after it stays in the same
    // column while the bar grows.
    QVERIFY2(text.contains(QStringLiteral("  0% out.wav")), qPrintable(text));
    // Wiped: the last thing written returns to the start of an empty line.
    QVERIFY(text.endsWith(QLatin1Char('\r')));
    // The text ends in a return, so the last field is empty and field -2 is what stands between
    // the last two returns. It may hold blanks only, which is what overwrites the bar.
    QVERIFY(text.section(QLatin1Char('\r'), -2, -2).trimmed().isEmpty());
    QVERIFY(!text.contains(QLatin1Char('\n')));
}

void ExportCommandTest::chapter_names_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("path");
    QTest::newRow("first") << "book.ogg" << 1 << "book-001.ogg";
    QTest::newRow("in a folder") << "/tmp/audio/book.mp3" << 12 << "/tmp/audio/book-012.mp3";
    // Only the last dot starts the extension; the number goes in front of it.
    QTest::newRow("dots in the name") << "my.book.v2.wav" << 3 << "my.book.v2-003.wav";
    QTest::newRow("a folder with a dot") << "a.b/book.flac" << 7 << "a.b/book-007.flac";
    // Three digits are a minimum width: 1 becomes 001 and 1000 is not cut.
    QTest::newRow("past 999") << "book.opus" << 1000 << "book-1000.opus";
    // "%1" is also a placeholder of QString::arg(), so a name used as a format string would come
    // out changed here.
    QTest::newRow("a per cent sign in the name") << "100%1.ogg" << 2 << "100%1-002.ogg";
}

void ExportCommandTest::chapter_names()
{
    QFETCH(QString, output);
    QFETCH(int, number);
    QFETCH(QString, path);
    QCOMPARE(ExportCommand::chapter_path(output, number), path);
}

// A final name that turns into a folder between the start and the end: the
// files already renamed go too, and so do the temporary ones.
void ExportCommandTest::commit_that_fails_leaves_nothing()
{
    OutputFiles outputs;
    QString error;
    const std::optional<QString> first =
        outputs.reserve(dir->filePath(QStringLiteral("a.wav")), error);
    const std::optional<QString> second =
        outputs.reserve(dir->filePath(QStringLiteral("b.wav")), error);
    QVERIFY(first && second);
    // The text plus one temporary file for each reservation. The final names are still free, which
    // is why the mkdir below can succeed.
    QCOMPARE(contents().size(), 3);
    QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("b.wav")));
    // With something inside, the folder cannot be replaced by a rename nor removed as an empty
    // one, so b.wav must fail.
    QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("b.wav/inside")));
    QVERIFY(!outputs.commit(error));
    QVERIFY2(error.startsWith(
                 QStringLiteral("cannot write '%1'").arg(dir->filePath(QStringLiteral("b.wav")))),
             qPrintable(error));
    QVERIFY(!QFile::exists(dir->filePath(QStringLiteral("a.wav"))));
    QCOMPARE(contents(), (QStringList{"b.wav", "book.txt"}));
    {
        // The inner braces end the object's life without a commit: its destructor has to remove
        // the temporary file.
        OutputFiles dropped;
        QVERIFY(dropped.reserve(dir->filePath(QStringLiteral("c.wav")), error));
        QCOMPARE(contents().size(), 3);
    }
    QCOMPARE(contents(), (QStringList{"b.wav", "book.txt"}));
}

// Runs on QCoreApplication, so no display is needed. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(ExportCommandTest)
#include "export_command_test.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// One table of answers run against both progress stores: the SQLite file the
// program keeps and the memory store the tab tests use. Each row says what
// comes back and how many answers are refused; a fake that took what the
// database refuses would let a tab's fault through its tests.
#include "progress/sqlite_progress_store.h"
#include "support/contract_rows.h"
#include "support/memory_progress_store.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// The time a record gets when a row gives none. Rows that compare several answers by position add
// seconds to it, so that their order in time is settled.
const QDateTime NOON(QDate(2026, 12, 17), QTime(12, 0), Qt::UTC);

// An answer with a time and a speed. With the defaults the keyed text is E, so answer("T") is a
// miss and answer("E") a hit.
AnswerRecord answer(const QString& item, const QString& keyed = QStringLiteral("E"),
                    const QString& exercise = ProgressStore::GAME, const QDateTime& at = NOON)
{
    AnswerRecord record;
    record.at = at;
    record.exercise = exercise;
    record.item = item;
    record.answer = keyed;
    // Worked out from the two texts as given. A null and an empty QString are equal here, so an
    // item revealed without an answer is a miss unless the item itself is empty.
    record.correct = item == keyed;
    record.response_ms = 420;
    record.wpm = 20;
    return record;
}

// What a row does with a fresh store; its checks run with QVERIFY/QCOMPARE.
using StoreCase = std::function<void(ProgressStore& store)>;

// One rule of the contract: the name labels it and run does the checking. It sees only the
// ProgressStore interface, so the same code judges both stores.
struct ContractRow {
    const char* name;
    StoreCase run;
};

// A null time sets no lower bound, so answers from the year 1 on are returned too.
std::vector<AnswerRecord> everything(const ProgressStore& store)
{
    return store.answers(QDateTime());
}

// Compares field by field, so that a failure names the field. A failed QCOMPARE returns from this
// function only: the test is marked as failed, but the caller goes on. The session is not
// compared.
void same_answer(const AnswerRecord& got, const AnswerRecord& want)
{
    // QDateTime compares moments, not zones, so a time given at UTC-3 matches the same moment read
    // back in UTC.
    QCOMPARE(got.at, want.at);
    QCOMPARE(got.at.toMSecsSinceEpoch(), want.at.toMSecsSinceEpoch());
    QCOMPARE(got.exercise, want.exercise);
    QCOMPARE(got.item, want.item);
    // A revealed item may be given with a null answer and is expected back as empty text.
    // QString's equality does not tell the two apart, so only the text is checked here.
    QCOMPARE(got.answer, want.answer.isNull() ? QStringLiteral("") : want.answer);
    QCOMPARE(got.correct, want.correct);
    QCOMPARE(got.response_ms, want.response_ms);
    QCOMPARE(got.wpm, want.wpm);
    // The one field a store may change: a null or empty condition comes back as CLEAN.
    QCOMPARE(got.condition, want.condition.isEmpty() ? ProgressStore::CLEAN : want.condition);
    // An absent SNR matches only an absent one, never 0.0. As -0.0 equals 0.0, the sign of a zero
    // is not checked.
    QCOMPARE(got.snr_db, want.snr_db);
}

// A trainer's hit on K in the given condition. An empty optional as the SNR means no noise.
AnswerRecord heard_in(const QString& condition, std::optional<double> snr_db,
                      const QDateTime& at = NOON)
{
    AnswerRecord record =
        answer(QStringLiteral("K"), QStringLiteral("K"), ProgressStore::TRAINER, at);
    record.condition = condition;
    record.snr_db = snr_db;
    return record;
}

// Records each answer and expects every one back, oldest first.
void kept_as_given(ProgressStore& store, const std::vector<AnswerRecord>& given)
{
    // The rows are compared by position, so the answers must be given in time order and the store
    // must hold nothing before. The refusal rows use this as well: an answer wrongly kept earlier
    // would show up in the count.
    for (const AnswerRecord& record : given)
        store.record(record);
    QVERIFY(store.available());
    const std::vector<AnswerRecord> rows = everything(store);
    // A wrong count returns from here, before the loop could index past the end of the given
    // answers.
    QCOMPARE(rows.size(), given.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        same_answer(rows[i], given[i]);
}

const std::vector<ContractRow>& contract_rows()
{
    // Built once, at the first call, so the row number that contract_data() hands out means the
    // same row when contract() looks it up.
    static const std::vector<ContractRow> table = {
        {"a revealed item has an empty answer",
         [](ProgressStore& store) {
             AnswerRecord revealed = answer(QStringLiteral("K"), QString(), ProgressStore::TRAINER);
             revealed.response_ms.reset();
             kept_as_given(store, {revealed});
             QVERIFY(everything(store).front().answer.isEmpty());
         }},
        {"an empty item and an answer of blanks",
         [](ProgressStore& store) {
             // The blanks must come back untrimmed, and an empty item is stored like any other
             // text.
             kept_as_given(store, {answer(QStringLiteral(""), QStringLiteral("  "))});
         }},
        {"no response time",
         [](ProgressStore& store) {
             AnswerRecord timeless = answer(QStringLiteral("T"));
             // A missing time has to stay missing. Stored as 0 ms it would come back as a value
             // and pull the medians down.
             timeless.response_ms.reset();
             kept_as_given(store, {timeless});
             QVERIFY(!everything(store).front().response_ms);
         }},
        {"every exercise name, each found by its own",
         [](ProgressStore& store) {
             kept_as_given(store,
                           {answer(QStringLiteral("A"), QStringLiteral("A"), ProgressStore::GAME),
                            answer(QStringLiteral("B"), QStringLiteral("N"), ProgressStore::TRAINER,
                                   NOON.addSecs(1))});
             // Asks both ways of reading, answers() and latest(). The limit of 10 is well above
             // the two stored rows, so a single result shows the filter at work and not the limit.
             for (const QString& exercise : {ProgressStore::GAME, ProgressStore::TRAINER}) {
                 const auto rows = store.answers(QDateTime(), exercise);
                 QCOMPARE(rows.size(), std::size_t{1});
                 QCOMPARE(rows.front().exercise, exercise);
                 QCOMPARE(store.latest(exercise, 10).size(), std::size_t{1});
             }
         }},
        {"unicode items and answers",
         [](ProgressStore& store) {
             // The second item is a single character of four UTF-8 bytes, which takes two QChars.
             // A store that counts or cuts by QChar, or that keeps only Latin text, would damage
             // it.
             kept_as_given(store,
                           {answer(QStringLiteral("Ç"), QStringLiteral("ÇÃO")),
                            answer(QString::fromUtf8("\xF0\x9F\x93\xBB"), QStringLiteral("ÄÖÜ ñ"),
                                   ProgressStore::GAME, NOON.addSecs(1))});
         }},
        {"very long texts",
         [](ProgressStore& store) {
             // The second text is not ASCII: in UTF-8 its 100000 characters take 200000 bytes, so
             // length in characters and length in bytes differ.
             kept_as_given(store, {answer(QString(100000, QLatin1Char('E')),
                                          QString(100000, QChar(0x00e9)))});
         }},
        {"the oldest and the newest times, oldest first",
         [](ProgressStore& store) {
             // This lies long before 1970, so its milliseconds since the epoch are negative and
             // still have to sort first.
             const QDateTime oldest(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
             const QDateTime newest(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC);
             // The newest goes in first, so a store that simply returned the order of recording
             // would fail.
             store.record(
                 answer(QStringLiteral("N"), QStringLiteral("N"), ProgressStore::GAME, newest));
             store.record(
                 answer(QStringLiteral("O"), QStringLiteral("O"), ProgressStore::GAME, oldest));
             const auto rows = everything(store);
             QCOMPARE(rows.size(), std::size_t{2});
             QCOMPARE(rows[0].at, oldest);
             QCOMPARE(rows[1].at, newest);
             // The lower bound is inclusive: asking from the newest time on still finds the answer
             // given at exactly that time.
             QCOMPARE(store.answers(newest).size(), std::size_t{1});
             QCOMPARE(store.latest(ProgressStore::GAME, 1).front().item, QStringLiteral("N"));
         }},
        {"times of another zone come back as the same moment",
         [](ProgressStore& store) {
             // The time given is 09:00:00.007 at UTC-3, which is 12:00:00.007 UTC. The 7 ms show
             // that times are not cut to whole seconds.
             kept_as_given(store,
                           {answer(QStringLiteral("Z"), QStringLiteral("Z"), ProgressStore::GAME,
                                   NOON.toOffsetFromUtc(-3 * 3600).addMSecs(7))});
         }},
        {"answers given out of order come back in time order",
         [](ProgressStore& store) {
             store.record(answer(QStringLiteral("3"), QStringLiteral("3"), ProgressStore::GAME,
                                 NOON.addSecs(3)));
             store.record(answer(QStringLiteral("1"), QStringLiteral("1"), ProgressStore::GAME,
                                 NOON.addSecs(1)));
             // Has the same time as the answer before it. For equal times the order of recording
             // decides, so "1" stays ahead of "1b".
             store.record(answer(QStringLiteral("1b"), QStringLiteral("1b"), ProgressStore::GAME,
                                 NOON.addSecs(1)));
             QStringList order;
             for (const AnswerRecord& row : everything(store))
                 order << row.item;
             QCOMPARE(order, (QStringList{"1", "1b", "3"}));
             QCOMPARE(store.answers(NOON.addSecs(2)).size(), std::size_t{1});
         }},
        {"latest: none, some and no limit",
         [](ProgressStore& store) {
             for (int i = 0; i < 5; ++i)
                 store.record(answer(QString::number(i), QString::number(i), ProgressStore::GAME,
                                     NOON.addSecs(i)));
             // A limit of 0 gives nothing, while a negative one, below, means no limit, as it does
             // in SQLite's LIMIT.
             QVERIFY(store.latest(ProgressStore::GAME, 0).empty());
             const auto two = store.latest(ProgressStore::GAME, 2);
             QCOMPARE(two.size(), std::size_t{2});
             // The limit picks the newest two of 0 to 4, but they are returned oldest first: 3,
             // then 4.
             QCOMPARE(two[0].item, QStringLiteral("3"));
             QCOMPARE(two[1].item, QStringLiteral("4"));
             QCOMPARE(store.latest(ProgressStore::GAME, -1).size(), std::size_t{5});
             QVERIFY(store.latest(ProgressStore::TRAINER, 5).empty());
         }},
        {"conditions and SNRs come back as given",
         [](ProgressStore& store) {
             kept_as_given(store,
                           {heard_in(QStringLiteral("contest"), 8.0),
                            heard_in(QStringLiteral("weak"), -15.0, NOON.addSecs(1)),
                            heard_in(QStringLiteral("custom"), 2.25, NOON.addSecs(2)),
                            heard_in(QStringLiteral("custom"), 0.0, NOON.addSecs(3)),
                            heard_in(QStringLiteral("fading"), std::nullopt, NOON.addSecs(4))});
             // The last two of the five are the custom one at 0 dB and the fading one without an
             // SNR: the first must come back as a value, the second as none.
             const auto rows = store.latest(ProgressStore::TRAINER, 2);
             QCOMPARE(rows.front().snr_db, std::optional<double>(0.0));
             QVERIFY(!rows.back().snr_db);
         }},
        {"an answer without conditions was heard clean, with no SNR",
         [](ProgressStore& store) {
             const AnswerRecord plain = answer(QStringLiteral("M"));
             kept_as_given(store, {plain});
             QCOMPARE(everything(store).front().condition, ProgressStore::CLEAN);
             QVERIFY(!everything(store).front().snr_db);
         }},
        {"an empty condition is kept as clean",
         [](ProgressStore& store) {
             // One condition is a null string and the other an empty one, and both must end as
             // clean. The SNR of 12 beside the second is kept all the same.
             kept_as_given(store, {heard_in(QString(), std::nullopt),
                                   heard_in(QStringLiteral(""), 12.0, NOON.addSecs(1))});
             for (const AnswerRecord& row : everything(store))
                 QCOMPARE(row.condition, QStringLiteral("clean"));
         }},
        // A newer program may know presets this one does not: kept as they are.
        {"a condition of unknown name and extreme SNRs",
         [](ProgressStore& store) {
             kept_as_given(store,
                           {heard_in(QStringLiteral("aurora"), -1e300),
                            heard_in(QStringLiteral("Ç ünïcode"), 1e300, NOON.addSecs(1)),
                            heard_in(QString(5000, QLatin1Char('c')), -0.0, NOON.addSecs(2))});
         }},
        {"refused: an SNR that is not a finite number",
         [](ProgressStore& store) {
             QStringList reasons;
             // The callback refers to a local of this row, while the store lives until contract()
             // returns, so nothing may be recorded once the row is over.
             store.set_refusal_callback([&](const QString& why) { reasons << why; });
             // SQLite stores a NaN as NULL, which would read back as no noise at all, so it has to
             // be refused before it is written.
             store.record(heard_in(QStringLiteral("weak"), std::nan("")));
             store.record(heard_in(QStringLiteral("weak"), HUGE_VAL));
             store.record(heard_in(QStringLiteral("weak"), -HUGE_VAL));
             // Three answers were refused but the reason is told once. The store must stay on and
             // take the finite SNR that follows.
             QCOMPARE(reasons.size(), 1);
             QVERIFY(everything(store).empty());
             QVERIFY(store.available());
             kept_as_given(store, {heard_in(QStringLiteral("weak"), 3.0)});
         }},
        {"refused: an unknown exercise, a time not valid, a year past 9999",
         [](ProgressStore& store) {
             QStringList reasons;
             store.set_refusal_callback([&](const QString& why) { reasons << why; });
             bool failed = false;
             store.set_failure_callback([&](const QString&) { failed = true; });
             store.record(
                 answer(QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("drill")));
             store.record(answer(QStringLiteral("B"), QStringLiteral("B"), QStringLiteral("")));
             store.record(answer(QStringLiteral("C"), QStringLiteral("C"), ProgressStore::GAME,
                                 QDateTime()));
             // One millisecond after the newest time accepted in the row on oldest and newest
             // times, so the two rows together mark the limit.
             store.record(answer(QStringLiteral("D"), QStringLiteral("D"), ProgressStore::GAME,
                                 QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC)));
             // Told once, and the store stays on for the answers it takes.
             QCOMPARE(reasons.size(), 1);
             QVERIFY(!reasons.front().isEmpty());
             // Refusal and failure are told through separate callbacks: a refused answer concerns
             // that answer alone, while a failure would mean that the store itself is off.
             QVERIFY(!failed);
             QVERIFY(store.available());
             kept_as_given(store, {answer(QStringLiteral("E"))});
         }},
    };
    return table;
}

} // namespace

// Runs each row of the table against each kind of store, with a fresh store every time, so no row
// can lean on what another one stored.
class ProgressStoreContractTest : public QObject {
    Q_OBJECT
  private slots:
    // The kinds named here must suit the choice in contract(), where a kind other than "sqlite"
    // gets the memory store.
    void contract_data() { add_contract_rows({"memory", "sqlite"}, contract_rows()); }

    void contract()
    {
        QFETCH(QString, kind);
        QFETCH(int, row);
        // Declared before the store and so destroyed after it: the database file is closed before
        // its directory is removed.
        QTemporaryDir dir;
        std::unique_ptr<ProgressStore> store;
        if (kind == QStringLiteral("sqlite")) {
            auto file = std::make_unique<SqliteProgressStore>(
                dir.filePath(QStringLiteral("progress.sqlite")), 7);
            // Checked while the pointer still has the concrete type, which gives failure(), the
            // reason a file could not be opened. After the move below, file is null.
            QVERIFY2(file->available(), qPrintable(file->failure()));
            store = std::move(file);
        } else {
            store = std::make_unique<MemoryProgressStore>();
        }
        // A check that fails inside the row returns only from the row, so this call has to stay
        // the last step.
        contract_rows()[static_cast<std::size_t>(row)].run(*store);
    }
};

QTEST_GUILESS_MAIN(ProgressStoreContractTest)
#include "progress_store_contract_test.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// What the band does to a station, measured back from the sound: the SNR a
// listener would measure is the one asked for, the receiver's filter keeps
// its band and cuts what lies outside, and fading has a unit mean power,
// deep fades and the rate it was given.
#include "band/scene.h"
#include "band/scene_renderer.h"
#include "support/band_measure.h"

#include <QTest>

#include <algorithm>
#include <cmath>

namespace {

constexpr int RATE = 44100;

Station station_at(double pitch, double wpm = 12)
{
    Station station;
    station.text = QStringLiteral("CQ TEST DE K1ABC K1ABC");
    station.wpm = wpm;
    station.pitch_hz = pitch;
    return station;
}

std::vector<double> as_doubles(const std::vector<std::int16_t>& samples)
{
    return {samples.begin(), samples.end()};
}

// The power of the scene's first station while its key is down, in dB
// against full scale.
double key_down_db(const Scene& scene, double margin_s)
{
    const std::vector<double> sound = as_doubles(BandMeasure::render(scene));
    const double power =
        BandMeasure::key_down_power(sound, SceneRenderer(scene).wanted_elements(),
                                    static_cast<std::int64_t>(margin_s * scene.sample_rate));
    return 10 * std::log10(power / (32767.0 * 32767.0));
}

} // namespace

class BandNoiseTest : public QObject {
    Q_OBJECT
  private slots:
    // The noise's power within 500 Hz around the tone against the tone's
    // power while the key is down, measured by a periodogram of our own
    // (tests/support/band_measure.h); behind a filter, measured on the flat
    // middle of its band and brought to 500 Hz, since the filter comes after
    // the SNR is set.
    void snr_is_measured_back_data()
    {
        QTest::addColumn<double>("snr");
        QTest::addColumn<double>("pitch");
        QTest::addColumn<bool>("soft_edges");
        QTest::addColumn<double>("filter_width");
        QTest::addColumn<double>("filter_centre");
        QTest::addColumn<double>("half_band"); // of the noise's measurement
        QTest::addColumn<double>("margin_s");
        QTest::newRow("-10 dB") << -10.0 << 600.0 << true << 0.0 << 0.0 << 250.0 << 0.015;
        QTest::newRow("0 dB") << 0.0 << 600.0 << true << 0.0 << 0.0 << 250.0 << 0.015;
        QTest::newRow("+10 dB") << 10.0 << 600.0 << true << 0.0 << 0.0 << 250.0 << 0.015;
        QTest::newRow("+10 dB, hard edges, another pitch")
            << 10.0 << 733.0 << false << 0.0 << 0.0 << 250.0 << 0.015;
        QTest::newRow("+25 dB") << 25.0 << 600.0 << true << 0.0 << 0.0 << 250.0 << 0.015;
        QTest::newRow("0 dB behind a 500 Hz filter")
            << 0.0 << 600.0 << true << 500.0 << 0.0 << 50.0 << 0.02;
        QTest::newRow("-10 dB behind 200 Hz tuned to the station's pitch")
            << -10.0 << 800.0 << true << 200.0 << 0.0 << 40.0 << 0.03;
        QTest::newRow("+20 dB behind 3 kHz tuned by hand")
            << 20.0 << 700.0 << true << 3000.0 << 700.0 << 50.0 << 0.015;
    }
    void snr_is_measured_back()
    {
        QFETCH(double, snr);
        QFETCH(double, pitch);
        QFETCH(bool, soft_edges);
        QFETCH(double, filter_width);
        QFETCH(double, filter_centre);
        QFETCH(double, half_band);
        QFETCH(double, margin_s);
        Station station = station_at(pitch);
        station.shaped_edges = soft_edges;
        Scene scene;
        scene.stations = {station};
        scene.noise = true;
        scene.snr_db = snr;
        scene.filter_width_hz = filter_width;
        scene.filter_centre_hz = filter_centre;
        scene.seed = 1234;
        const double measured = BandMeasure::measured_snr_db(scene, half_band, margin_s);
        QVERIFY2(std::abs(measured - snr) <= 0.5,
                 qPrintable(QStringLiteral("measured %1 dB").arg(measured)));
    }

    // The filter on noise alone, on a station at its centre and on one two
    // widths away.
    void filter_keeps_its_band_data()
    {
        QTest::addColumn<double>("centre");
        QTest::addColumn<double>("width");
        QTest::newRow("100 Hz") << 600.0 << 100.0;
        QTest::newRow("250 Hz") << 700.0 << 250.0;
        QTest::newRow("500 Hz") << 600.0 << 500.0;
        QTest::newRow("3 kHz, its lower edge cut at the bottom") << 800.0 << 3000.0;
    }
    void filter_keeps_its_band()
    {
        QFETCH(double, centre);
        QFETCH(double, width);
        const double margin = 0.015 + 2.0 / width; // the narrow ones ring longer
        Scene noise;
        noise.noise = true;
        noise.snr_db = 0;
        noise.tail_s = 20;
        noise.filter_width_hz = width;
        noise.filter_centre_hz = centre;
        const std::vector<double> heard = as_doubles(BandMeasure::render(noise));
        const auto density = [&heard](double f, double half) {
            return BandMeasure::band_power(heard, RATE, f - half, f + half) / (2 * half);
        };
        const double half = std::max(width / 4, 20.0);
        const double inside = density(centre, half);
        const double above = density(centre + 2 * width, half);
        QVERIFY2(10 * std::log10(inside / above) > 20,
                 qPrintable(QStringLiteral("%1 dB above").arg(10 * std::log10(inside / above))));
        if (centre - 2 * width - half > 0) {
            const double below = density(centre - 2 * width, half);
            QVERIFY2(
                10 * std::log10(inside / below) > 20,
                qPrintable(QStringLiteral("%1 dB below").arg(10 * std::log10(inside / below))));
        }

        // A tone: passed at the centre, cut two widths away (without noise
        // the mix keeps its level, so the levels compare directly).
        for (const double offset : {0.0, 2 * width}) {
            Scene open;
            open.stations = {station_at(centre + offset)};
            Scene filtered = open;
            filtered.filter_width_hz = width;
            filtered.filter_centre_hz = centre;
            const double loss = key_down_db(open, margin) - key_down_db(filtered, margin);
            if (offset == 0)
                QVERIFY2(std::abs(loss) < 0.5, qPrintable(QStringLiteral("%1 dB lost").arg(loss)));
            else
                QVERIFY2(loss > 20, qPrintable(QStringLiteral("%1 dB off the band").arg(loss)));
        }
    }

    // Fading measured on long dashes of a steady station: the power a tone
    // period at a time against the unfaded tone's.
    void fading_has_its_statistics_data()
    {
        QTest::addColumn<double>("qsb");
        QTest::addColumn<double>("flutter");
        QTest::newRow("QSB at 1 Hz") << 1.0 << 0.0;
        QTest::newRow("QSB at 0.3 Hz") << 0.3 << 0.0;
        QTest::newRow("flutter at 5 Hz") << 0.0 << 5.0;
        QTest::newRow("flutter at 20 Hz") << 0.0 << 20.0;
    }
    void fading_has_its_statistics()
    {
        QFETCH(double, qsb);
        QFETCH(double, flutter);
        Station station;
        // 84 dashes of 3.6 s: five minutes of key down, some hundreds of
        // fades at the slowest rate here.
        station.text = QString(84, QLatin1Char('T'));
        station.wpm = 1;
        station.character_gap_s = 0.1;
        station.pitch_hz = 441; // 100 samples a period
        station.shaped_edges = false;
        station.qsb_bandwidth_hz = qsb;
        station.flutter_hz = flutter;
        Scene scene;
        scene.stations = {station};
        scene.seed = 77;
        const std::vector<std::int16_t> sound = BandMeasure::render(scene);
        const std::vector<SceneRenderer::Element> elements = SceneRenderer(scene).wanted_elements();

        // The fading's power factor, one period at a time, element by element.
        constexpr int PERIOD = 100;
        const double peak = scene.amplitude * 32767;
        std::vector<std::vector<double>> powers;
        for (const SceneRenderer::Element& element : elements) {
            std::vector<double> in_element;
            for (std::int64_t at = element.start + PERIOD;
                 at + 2 * PERIOD <= element.start + element.length; at += PERIOD) {
                double sum = 0;
                for (std::int64_t i = at; i < at + PERIOD; ++i)
                    sum += static_cast<double>(sound[static_cast<std::size_t>(i)]) *
                           sound[static_cast<std::size_t>(i)];
                in_element.push_back(2 * sum / PERIOD / (peak * peak));
            }
            powers.push_back(in_element);
        }
        std::vector<double> all;
        for (const auto& in_element : powers)
            all.insert(all.end(), in_element.begin(), in_element.end());
        QVERIFY(all.size() > 1000);
        double mean = 0;
        for (const double p : all)
            mean += p;
        mean /= static_cast<double>(all.size());
        const double deep = static_cast<double>(std::count_if(all.begin(), all.end(),
                                                              [](double p) { return p < 0.1; })) /
                            static_cast<double>(all.size());
        std::vector<double> sorted = all;
        std::sort(sorted.begin(), sorted.end());
        const double median = sorted[sorted.size() / 2];
        int crossings = 0;
        for (const auto& in_element : powers)
            for (std::size_t i = 1; i < in_element.size(); ++i)
                crossings += in_element[i - 1] >= median && in_element[i] < median ? 1 : 0;
        const double seconds = static_cast<double>(all.size()) * PERIOD / RATE;
        const double rate = crossings / seconds / std::max(qsb, flutter);
        const QString figures = QStringLiteral("mean %1, below -10 dB %2, deepest %3 dB, "
                                               "median crossings %4 per second per hertz")
                                    .arg(mean)
                                    .arg(deep)
                                    .arg(10 * std::log10(sorted.front()))
                                    .arg(rate);
        // Rayleigh fading: unit mean power; e^-0.1 of the time above -10 dB,
        // so about 9.5 % below; fades past -20 dB; and, for this spectrum,
        // about 1.5 downward crossings of the median a second per hertz.
        QVERIFY2(std::abs(mean - 1) < 0.15, qPrintable(figures));
        QVERIFY2(deep > 0.05 && deep < 0.15, qPrintable(figures));
        QVERIFY2(sorted.front() < 0.01, qPrintable(figures));
        QVERIFY2(rate > 0.8 && rate < 2.5, qPrintable(figures));
    }
};

QTEST_GUILESS_MAIN(BandNoiseTest)
#include "band_noise_test.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The renderer runs on the sound thread: once made, rendering a block must
// never allocate. Every allocation this program makes is counted on the
// thread that asked for it.
#include "band/scene.h"
#include "band/scene_renderer.h"

#include <QTest>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// The counters are the one piece of mutable global state here: a replaced
// operator new (and the C library's allocation functions) can reach nothing
// else. Only the thread under watch counts.
thread_local bool watching = false;
std::atomic<long> allocations{0};

void count()
{
    if (watching)
        allocations.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

// C++ allocations, whatever the library underneath.
void* operator new(std::size_t size)
{
    count();
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

// The C library's too (Qt's containers allocate with malloc), except under
// the sanitizers, which bring their own malloc and must keep it.
#ifndef KESTRUN_SANITIZED
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* memory, std::size_t size);

void* malloc(std::size_t size)
{
    count();
    return __libc_malloc(size);
}

void* calloc(std::size_t number, std::size_t size)
{
    count();
    return __libc_calloc(number, size);
}

void* realloc(void* memory, std::size_t size)
{
    count();
    return __libc_realloc(memory, size);
}
}
#endif

class RenderAllocationTest : public QObject {
    Q_OBJECT
  private slots:
    void the_counter_sees_allocations()
    {
        watching = true;
        const long before = allocations.load();
        // Through a volatile pointer, so the compiler cannot leave the
        // allocation out.
        std::vector<int>* volatile held = new std::vector<int>(1000);
        const long counted = allocations.load() - before;
        watching = false;
        delete held;
        QVERIFY(counted >= 2);
    }

    void rendering_allocates_nothing_data()
    {
        QTest::addColumn<std::vector<int>>("sizes");
        QTest::newRow("single frames, then odd ones") << std::vector<int>{1, 1, 3, 17, 255};
        QTest::newRow("the sound card's 256") << std::vector<int>{256};
        QTest::newRow("larger than the mixing block") << std::vector<int>{4096, 513};
    }
    void rendering_allocates_nothing()
    {
        QFETCH(std::vector<int>, sizes);
        Station wanted;
        wanted.text = QStringLiteral("CQ CQ DE PY2XYZ <AR> K");
        BandConditions conditions;
        conditions.noise = true;
        conditions.snr_db = 0;
        conditions.qsb_bandwidth_hz = 0.5;
        conditions.flutter_hz = 15;
        conditions.qrn_per_second = 8;
        conditions.qrm_stations = 5;
        conditions.filter_width_hz = 500;
        conditions.fist = Fist::typical(Fist::Kind::StraightKey);
        SceneRenderer renderer(Scene::around(wanted, conditions, 0.5, 21));
        std::vector<std::int16_t> mix(4096, 0);

        watching = true;
        const long before = allocations.load();
        for (std::size_t k = 0; !renderer.finished(); ++k)
            renderer.render(k % 7 == 3 ? nullptr : mix.data(), sizes[k % sizes.size()]);
        const long made = allocations.load() - before;
        watching = false;
        QCOMPARE(made, 0L);
    }
};

QTEST_GUILESS_MAIN(RenderAllocationTest)
#include "render_allocation_test.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick of the start-up benchmark: a bare Qt widgets window of the
// program's size, shown at once. What it takes from exec to being mapped is
// what any Qt widgets program pays before doing anything of its own. Its
// first paint is said as the program's start-up marks say theirs, so that
// the first frames can be compared too.
#include <QApplication>
#include <QWidget>

#include <chrono>
#include <cstdio>

namespace {
class BareWindow final : public QWidget {
  protected:
    void paintEvent(QPaintEvent*) override
    {
        if (painted)
            return;
        painted = true;
        const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
        std::fprintf(stderr, "kestrun.startup: %lld first frame painted\n",
                     static_cast<long long>(now.count()));
    }

  private:
    bool painted = false;
};
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    BareWindow window;
    window.setWindowTitle(QStringLiteral("Bare"));
    window.resize(1280, 820);
    window.show();
    return QApplication::exec();
}

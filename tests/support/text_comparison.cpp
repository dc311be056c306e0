// SPDX-License-Identifier: GPL-3.0-or-later
#include "text_comparison.h"

#include <algorithm>
#include <vector>

// Fills an edit-distance table over every pair of prefixes of the two texts, takes the distance
// from its last cell, then walks back from there to the first error it meets.
TextComparison::TextComparison(const QString& sent, const QString& decoded)
    : sent_length(int(sent.size()))
{
    const int n = int(sent.size());
    const int m = int(decoded.size());
    std::vector<int> table(std::size_t(n + 1) * std::size_t(m + 1));
    // d(i, j) is the cost of turning the first i sent characters into the first j decoded ones.
    auto d = [&](int i, int j) -> int& { return table[std::size_t(i) * std::size_t(m + 1) + j]; };
    for (int i = 0; i <= n; ++i)
        d(i, 0) = i;
    for (int j = 0; j <= m; ++j)
        d(0, j) = j;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= m; ++j)
            d(i, j) = std::min({d(i - 1, j) + 1, d(i, j - 1) + 1,
                                d(i - 1, j - 1) + (sent[i - 1] == decoded[j - 1] ? 0 : 1)});
    distance = d(n, m);
    // Walk back along one cheapest alignment; the first error met is the last.
    int i = n;
    int j = m;
    while (i > 0 || j > 0) {
        if (i > 0 && j > 0 && sent[i - 1] == decoded[j - 1] && d(i, j) == d(i - 1, j - 1)) {
            --i;
            --j;
            continue;
        }
        // Something extra decoded before the first sent character leaves i at 0; it counts as
        // position 0, since -1 means no error.
        last_wrong_position = std::max(0, i - 1);
        return;
    }
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The precompiled headers' donor targets (cmake/PrecompiledHeaders.cmake)
// compile the shared headers and nothing of their own.
int main()
{
    return 0;
}

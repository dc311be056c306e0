// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Control of the simulated paddle interface, for tests that link the stand-in
// directly. Times are not simulated here: reports are delivered in order, one
// per read.
void fake_hidapi_set_present(bool present);
void fake_hidapi_queue_report(unsigned char dot, unsigned char dash);
long fake_hidapi_open_calls();
long fake_hidapi_open_handles();
void fake_hidapi_reset();

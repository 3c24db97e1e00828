// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class OrigineRecord;

// Opens `origine` over the sender table on its one row. A book whose sender row another tool
// took out throws, saying so.
void ApriRigaMittente(OrigineRecord& origine);

// Record areas into a whiteboard frame whose two boards hold objects of
// every kind: every op, zoom, page size and pointer the peers could send.
// Each input starts from the same boards (the login clear empties them).
#pragma once

#include "CmdMgr.h"
#include "WBFrame.h"
#include "WBProtocol.h"
#include "platform_test.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wbfuzz {

inline std::vector<BYTE> FrameSetupRecords()
{
    using wbproto::Put16;
    using wbproto::Put32;
    std::vector<BYTE> out;
    for (DWORD view : {0x100u, 0x200u}) {
        std::vector<BYTE> open(56, 0);
        open[0] = WB_REC_VIEWOPEN;
        Put32(&open[1], view);
        open[5] = BYTE(view >> 8);  // a document id of its own
        Put16(&open[33], 100);
        Put16(&open[35], 100);
        Put32(&open[37], 640);
        Put32(&open[41], 480);
        Put16(&open[47], 3);
        out.insert(out.end(), open.begin(), open.end());
    }
    // Page 0 of board 0x100: one object of every type.
    std::vector<BYTE> op(7, 0);
    DWORD items = 0;
    for (DWORD type = 1; type <= 13; ++type) {
        CDrawObj* o = CreateDrawObjByType(type, 1000 + type);
        o->OnLButtonDown(POINT{10 * LONG(type), 20});
        o->OnMouseMove(POINT{10 * LONG(type) + 30, 60});
        o->OnLButtonUp(POINT{10 * LONG(type) + 30, 60});
        o->SetText("fuzz");
        DWORD n = o->GetData(nullptr, 0);
        std::vector<BYTE> blob(n);
        if (n && o->GetData(blob.data(), n) == n) {
            BYTE head[9];
            Put16(head, 0);
            head[2] = BYTE(type);
            Put32(head + 3, 1000 + type);
            Put16(head + 7, WORD(n));
            op.insert(op.end(), head, head + 9);
            op.insert(op.end(), blob.begin(), blob.end());
            ++items;
        }
        delete o;
    }
    op[0] = 1;
    Put32(&op[1], items);
    Put16(&op[5], WORD(op.size() - 7));
    std::vector<BYTE> rec(7);
    rec[0] = WB_REC_VIEWDATA;
    Put32(&rec[1], 0x100);
    Put16(&rec[5], WORD(op.size()));
    rec.insert(rec.end(), op.begin(), op.end());
    out.insert(out.end(), rec.begin(), rec.end());
    return out;
}

inline void RunFrameInput(const uint8_t* data, size_t size)
{
    static CWBFrame* frame = [] {
        PlatformTest_UseHeadlessDisplay();
        auto* f = new CWBFrame;
        f->Create(nullptr);
        RECT rc = {0, 0, 800, 600};
        f->MoveWindow(&rc);
        return f;
    }();
    static const std::vector<BYTE> setup = FrameSetupRecords();
    frame->SendMessage(WM_WB_LOGIN_CLEAR);
    frame->ParseRecords(setup.data(), int(setup.size()));
    std::vector<BYTE> copy(data, data + size);  // no reading past the input
    frame->ParseRecords(copy.data(), int(copy.size()));
    PlatformTest_RunUntilIdle(2000);
}

}  // namespace wbfuzz

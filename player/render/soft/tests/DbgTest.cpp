#include <gtest/gtest.h>
#include <cstdio>
#include "RasterFixture.h"
#include "player/render/soft/raster/EdgeBuilder.h"
namespace player {
TEST(Dbg, Dot){ RasterScene sc; RColor* fill = sc.solid(0xFF0000FF); REdge* head=nullptr; EdgeBuilder b(&sc.host,nullptr,&head,0,768);
 b.setLineStyle(20,fill); SCURVE s; s.setLine({50,50},{50,50}); b.addSegment(s); b.finishPath();
 sc.context.addShape(head, fill, nullptr, nullptr); sc.convert();
 for (int y=38;y<=62;y++){ for(int x=38;x<=62;x++) putchar(sc.pixel(x,y)?'#':'.'); putchar('\n');}
 REdge::freeList(head);
}
}

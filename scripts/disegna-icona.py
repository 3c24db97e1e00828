# SPDX-License-Identifier: GPL-3.0-or-later
# Draws the program icon (src/shell/telefono32.xpm, telefono16.xpm): run from src/shell.
# Draws the red desk telephone at 32x32 and 16x16 as XPM text.
import math
def disegna(N):
    s = N/32.0
    img = [['.' for _ in range(N)] for _ in range(N)]
    def put(x,y,c):
        if 0<=x<N and 0<=y<N: img[y][x]=c
    def inside_body(x,y):
        # trapezoid body from y=13..28 (in 32 scale), top narrower
        X=(x+0.5)/s; Y=(y+0.5)/s
        if Y<14 or Y>28: return False
        t=(Y-14)/14.0
        half=9+5*t
        return abs(X-16)<=half
    def inside_handset(x,y):
        X=(x+0.5)/s; Y=(y+0.5)/s
        # bar
        if 5<=Y<=9 and 5<=X<=27: return True
        # ear/mouth pieces
        if 7<=Y<=12.5 and (3<=X<=9 or 23<=X<=29): return True
        return False
    def on_dial(x,y):
        X=(x+0.5)/s; Y=(y+0.5)/s
        return math.hypot(X-16,Y-21)
    for y in range(N):
        for x in range(N):
            X=(x+0.5)/s; Y=(y+0.5)/s
            if inside_body(x,y):
                c='r'
                if X<16- (9+5*(Y-14)/14.0)+2: c='h'
                if X>16+ (9+5*(Y-14)/14.0)-2: c='d'
                d=on_dial(x,y)
                if d<=5.6: c='w'
                if d<=2.2: c='g'
                if 3.2<d<=5.0 and N>=32:
                    ang=math.degrees(math.atan2(Y-21,X-16))%360
                    if any(abs(((ang-a+180)%360)-180)<14 for a in range(0,360,36)) and not (30<ang<100): c='k'
                put(x,y,c)
            if inside_handset(x,y):
                c='R'
                if Y<6.5: c='h'
                if Y>11.5: c='d'
                put(x,y,c)
            # cradle posts
            if 12<=Y<=14 and (10<=X<=12 or 20<=X<=22): put(x,y,'k')
            if 28<Y<=29.5 and 4<=X<=28: put(x,y,'k')
    # outline
    out=[row[:] for row in img]
    for y in range(N):
        for x in range(N):
            if img[y][x]=='.':
                for dx,dy in ((1,0),(-1,0),(0,1),(0,-1)):
                    xx,yy=x+dx,y+dy
                    if 0<=xx<N and 0<=yy<N and img[yy][xx] not in '.k':
                        out[y][x]='k'; break
    return out
colors={'.':'None','k':'#000000','r':'#FF0000','R':'#FF0000','h':'#FF8080','d':'#800000','w':'#FFFFFF','g':'#808080'}
def xpm(nome,img):
    N=len(img)
    used=sorted({c for row in img for c in row})
    lines=['/* XPM */','static const char* const %s[] = {'%nome,'"%d %d %d 1",'%(N,N,len(used))]
    for c in used: lines.append('"%s c %s",'%(c,colors[c]))
    for i,row in enumerate(img):
        lines.append('"%s"%s'%(''.join(row),',' if i<N-1 else ''))
    lines.append('};')
    return '\n'.join(lines)+'\n'
open('telefono32.xpm','w').write(xpm('telefono32_xpm',disegna(32)))
open('telefono16.xpm','w').write(xpm('telefono16_xpm',disegna(16)))

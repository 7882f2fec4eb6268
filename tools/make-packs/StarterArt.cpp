#include "PackArt.h"

using namespace Shapes;

namespace {

using P = QPointF;

void catArt(Sketch& s) {
    const QColor fur{0xff, 0xa9, 0x4d}, pink{0xff, 0x9e, 0xb5};
    for (const qreal side : {-1.0, 1.0}) {
        s.body(rounded(polygon({P(side * 300, -40), P(side * 255, -320), P(side * 70, -210)}), 30), fur, false);
        s.fill(rounded(polygon({P(side * 245, -110), P(side * 230, -245), P(side * 140, -185)}), 16), pink);
    }
    const QPainterPath head = ellipse(P(0, 60), 335, 265);
    s.body(head, fur);
    s.p.save();
    s.p.setClipPath(head);
    for (const qreal x : {-70.0, 0.0, 70.0})
        s.fill(capsule(P(x, -215), P(x * 0.8, -140), 20), QColor(0xe8, 0x7e, 0x32));
    s.fill(ellipse(P(0, 175), 150, 95), QColor(0xff, 0xf1, 0xde));
    s.p.restore();
    s.outline(head);
    s.face(P(0, 90), 175, Face::Cat);
    s.fill(ellipse(P(0, 115), 22, 15), pink);
    for (const qreal side : {-1.0, 1.0}) {
        QPainterPath w;
        w.moveTo(side * 195, 125);
        w.lineTo(side * 300, 105);
        w.moveTo(side * 195, 160);
        w.lineTo(side * 295, 175);
        s.line(w, 12);
    }
}

void dogArt(Sketch& s) {
    const QColor coat{0xf3, 0xc7, 0x8b}, ear{0x9b, 0x5e, 0x3a};
    const QPainterPath head = ellipse(P(0, 30), 290, 275);
    s.body(head, coat);
    s.p.save();
    s.p.setClipPath(head);
    s.fill(ellipse(P(125, -20), 90, 78), QColor(0xd4, 0x95, 0x5c));
    s.p.restore();
    s.outline(head);
    s.face(P(0, 10), 210);
    for (const qreal side : {-1.0, 1.0})
        s.body(blob({P(side * 210, -215), P(side * 330, -150), P(side * 375, 60), P(side * 320, 175),
                     P(side * 245, 80), P(side * 205, -90)}),
               ear, false);
    s.body(ellipse(P(0, 165), 150, 105), QColor(0xff, 0xf1, 0xdc), false);
    s.flat(rounded(polygon({P(-42, 100), P(42, 100), P(0, 140)}), 16), Palette::ink);
    s.shine(P(-12, 100), 14, 7, 0);
    s.flat(blob({P(-40, 200), P(40, 200), P(38, 262), P(0, 285), P(-38, 262)}), Palette::tongue);
    QPainterPath mouth;
    mouth.moveTo(0, 150);
    mouth.lineTo(0, 190);
    mouth.moveTo(-70, 180);
    mouth.quadTo(-35, 215, 0, 190);
    mouth.quadTo(35, 215, 70, 180);
    s.line(mouth, 14);
}

void heartArt(Sketch& s) {
    s.body(heart(P(0, 20), 365), QColor(0xff, 0x5d, 0x8f));
    s.face(P(0, 30), 175, Face::Joy);
    s.sparkle(P(310, -290), 62, QColor(0xff, 0xd4, 0x3b));
    s.sparkle(P(-320, 280), 44, QColor(0xff, 0xd4, 0x3b));
}

void starArt(Sketch& s) {
    s.body(rounded(star(P(0, 30), 345, 160, 5), 42), QColor(0xff, 0xd2, 0x3f));
    s.face(P(0, 60), 150);
}

QPainterPath halfRing(P c, qreal outer, qreal inner) {
    QPainterPath path;
    path.moveTo(c + P(-outer, 0));
    path.arcTo(QRectF(c.x() - outer, c.y() - outer, outer * 2, outer * 2), 180, -180);
    path.lineTo(c + P(inner, 0));
    path.arcTo(QRectF(c.x() - inner, c.y() - inner, inner * 2, inner * 2), 0, 180);
    path.closeSubpath();
    return path;
}

QPainterPath cloudAt(P c, qreal k) {
    QPainterPath cloud = circle(c + P(-70 * k, 15 * k), 70 * k)
                             .united(circle(c + P(5 * k, -25 * k), 88 * k))
                             .united(circle(c + P(80 * k, 15 * k), 68 * k))
                             .united(roundRect(QRectF(c.x() - 140 * k, c.y(), 290 * k, 85 * k), 42 * k));
    return cloud.simplified();
}

void rainbowArt(Sketch& s) {
    s.p.scale(0.95, 0.95);
    const P c(0, 130);
    const QColor bands[] = {{0xff, 0x6b, 0x6b}, {0xff, 0xa9, 0x4d}, {0xff, 0xd4, 0x3b},
                            {0x69, 0xdb, 0x7c}, {0x4d, 0xab, 0xf7}, {0x97, 0x75, 0xfa}};
    qreal r = 385;
    for (const QColor& band : bands) {
        s.fill(halfRing(c, r, r - 42), band);
        r -= 42;
    }
    const QPainterPath all = halfRing(c, 385, r);
    s.p.save();
    s.p.setClipPath(all);
    s.shine(P(-250, -60), 60, 18, -55);
    s.p.restore();
    s.outline(all);
    for (const qreal side : {-1.0, 1.0}) {
        const P at(side * 255, 130);
        s.body(cloudAt(at, 1.15), QColor(0xf6, 0xf8, 0xff), false);
        s.face(at + P(side * 8, 35), 62, Face::Joy);
    }
}

void coffeeArt(Sketch& s) {
    s.p.scale(1.12, 1.12);
    s.p.translate(-35, 10);
    const QColor mug{0x7f, 0xd6, 0xc2};
    for (const qreal x : {-110.0, -20.0, 70.0}) {
        QPainterPath steam;
        steam.moveTo(x, -150);
        steam.cubicTo(x - 45, -200, x + 45, -250, x, -320);
        s.line(steam, 44);
        s.line(steam, 22, Palette::white);
    }
    s.body(ellipse(P(195, 110), 115, 105).subtracted(ellipse(P(195, 110), 55, 48)), mug, false);
    const QPainterPath cup = roundRect(QRectF(-240, -100, 410, 410), 80);
    s.body(cup, mug);
    const QPainterPath brew = ellipse(P(-35, -70), 175, 36);
    s.flat(brew, QColor(0x7a, 0x4a, 0x2b));
    s.shine(P(-110, -78), 36, 8, -4, 120);
    s.face(P(-35, 130), 155);
}

void sunArt(Sketch& s) {
    s.body(rounded(star(P(0, 0), 355, 262, 12), 32), QColor(0xff, 0xa3, 0x3d), false);
    s.body(circle(P(0, 0), 250), QColor(0xff, 0xd8, 0x3b));
    s.face(P(0, 25), 170, Face::Joy);
}

void cloudArt(Sketch& s) {
    s.p.scale(1.08, 1.08);
    s.p.translate(0, -50);
    for (const qreal x : {-170.0, 0.0, 170.0}) {
        const qreal y = x == 0.0 ? 340 : 300;
        s.body(blob({P(x, y - 80), P(x + 38, y + 5), P(x, y + 42), P(x - 38, y + 5)}), QColor(0x74, 0xc0, 0xfc), false);
        s.shine(P(x - 12, y), 9, 14, 10, 220);
    }
    const QPainterPath body = circle(P(-185, 60), 150)
                                  .united(circle(P(-10, -40), 200))
                                  .united(circle(P(190, 50), 150))
                                  .united(roundRect(QRectF(-335, 40, 670, 185), 92))
                                  .simplified();
    s.body(body, QColor(0xf3, 0xf7, 0xff));
    s.face(P(0, 90), 150);
}

void cactusArt(Sketch& s) {
    const QColor green{0x5c, 0xc2, 0x6b};
    s.body(capsule(P(-120, 10), P(-255, 10), 58).united(capsule(P(-255, 10), P(-255, -170), 58)), green, false);
    s.body(capsule(P(120, 70), P(245, 70), 58).united(capsule(P(245, 70), P(245, -90), 58)), green, false);
    const QPainterPath trunk = roundRect(QRectF(-130, -330, 260, 520), 130);
    s.body(trunk, green);
    for (const P at : {P(-70, -200), P(60, -250), P(75, 70), P(-80, 120), P(-250, -90), P(245, -20)}) {
        QPainterPath spine;
        spine.moveTo(at + P(-10, -8));
        spine.lineTo(at);
        spine.lineTo(at + P(10, -8));
        s.line(spine, 9, QColor(0x2f, 0x7a, 0x3e));
    }
    s.face(P(0, -40), 115);
    s.body(rounded(star(P(40, -335), 62, 34, 5), 18), QColor(0xff, 0x7e, 0xb6), false);
    s.flat(circle(P(40, -335), 20), QColor(0xff, 0xe0, 0x66));
    s.body(rounded(polygon({P(-185, 170), P(185, 170), P(150, 380), P(-150, 380)}), 20), QColor(0xe8, 0x77, 0x4f));
    s.body(roundRect(QRectF(-225, 130, 450, 95), 34), QColor(0xf2, 0x8d, 0x63), false);
}

void pizzaArt(Sketch& s) {
    s.p.translate(0, -25);
    const QPainterPath slice = rounded(polygon({P(-320, -250), P(320, -250), P(0, 370)}), 32);
    s.body(slice, QColor(0xff, 0xd2, 0x5e));
    for (const auto& [at, r] : {std::pair{P(-165, -130), 50.0}, std::pair{P(170, -125), 54.0}, std::pair{P(0, 215), 44.0}}) {
        s.body(circle(at, r), QColor(0xe8, 0x52, 0x4a), false);
        s.fill(circle(at + P(-r * 0.3, r * 0.1), r * 0.13), QColor(0xb8, 0x32, 0x2e));
        s.fill(circle(at + P(r * 0.3, -r * 0.25), r * 0.11), QColor(0xb8, 0x32, 0x2e));
    }
    s.body(roundRect(QRectF(-375, -345, 750, 125), 62), QColor(0xe9, 0xa5, 0x5b));
    s.face(P(0, 40), 120);
}

void rocketArt(Sketch& s) {
    s.p.scale(1.12, 1.12);
    s.p.rotate(38);
    s.p.translate(0, -10);
    s.body(blob({P(-75, 160), P(0, 390), P(75, 160)}), QColor(0xff, 0x92, 0x2b), false);
    s.fill(blob({P(-38, 170), P(0, 300), P(38, 170)}), QColor(0xff, 0xe0, 0x66));
    const QColor red{0xff, 0x5a, 0x5f};
    for (const qreal side : {-1.0, 1.0})
        s.body(blob({P(side * 120, 10), P(side * 235, 150), P(side * 235, 230), P(side * 105, 170)}), red, false);
    const QPainterPath hull = blob({P(0, -370), P(115, -235), P(145, -30), P(125, 175), P(0, 195), P(-125, 175),
                                   P(-145, -30), P(-115, -235)});
    s.body(hull, QColor(0xf4, 0xf0, 0xff));
    s.p.save();
    s.p.setClipPath(hull);
    s.fill(QPainterPath(hull).intersected(roundRect(QRectF(-200, -400, 400, 190), 0)), red);
    s.p.restore();
    s.line(hull, Sketch::kLine);
    QPainterPath seam;
    seam.moveTo(-112, -210);
    seam.quadTo(0, -195, 112, -210);
    s.line(seam, Sketch::kLine);
    s.body(circle(P(0, -50), 82), QColor(0x74, 0xc0, 0xfc));
    s.face(P(0, -40), 60);
}

void thumbsUpArt(Sketch& s) {
    s.p.translate(55, 40);
    const QColor skin{0xff, 0xc9, 0x7a};
    s.body(roundRect(QRectF(-370, -30, 135, 350), 34), QColor(0x5c, 0x7c, 0xfa));
    s.body(capsule(P(-150, -40), P(-120, -330), 78), skin, false);
    s.body(roundRect(QRectF(-250, -70, 330, 390), 78), skin);
    for (int i = 3; i >= 0; --i)
        s.body(roundRect(QRectF(-30, -60 + i * 92, 280, 96), 48), skin, i == 0);
    s.sparkle(P(140, -260), 60, QColor(0xff, 0xd4, 0x3b));
}

}  // namespace

std::vector<PackArt> starterArt() {
    return {
        {"cat", "Cat", "Animals", "https://en.wikipedia.org/wiki/Cat", {}, catArt},
        {"dog", "Dog", "Animals", {}, {}, dogArt},
        {"heart", "Heart", "Feelings", {}, {}, heartArt},
        {"star", "Star", "Feelings", {}, {}, starArt},
        {"rainbow", "Rainbow", "Weather", {}, {}, rainbowArt},
        {"coffee", "Coffee Cup", "Food", {}, {}, coffeeArt},
        {"sun", "Sun", "Weather", "https://en.wikipedia.org/wiki/Sun", {}, sunArt},
        {"cloud", "Cloud", "Weather", {}, {}, cloudArt},
        {"cactus", "Cactus", {}, {}, {}, cactusArt},
        {"pizza", "Pizza Slice", "Food", {}, {}, pizzaArt},
        {"rocket", "Rocket", {}, "https://quillory.app", {}, rocketArt},
        {"thumbs_up", "Thumbs Up", "Feelings", {}, {}, thumbsUpArt},
    };
}

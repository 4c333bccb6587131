#!/usr/bin/env python3
"""Draws the chat's images (bubbles, input bar icons, voice frames, the face
pictures) into resources/images/ and writes the face table
resources/f_static.plist. Run once by hand; the output is kept in the tree.
Uses the shapes of draw-images.py."""
import importlib.util
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("draw_images", os.path.join(HERE, "draw-images.py"))
d = importlib.util.module_from_spec(spec)
spec.loader.exec_module(d)
Canvas, circle, ellipse, ring, polygon, round_rect, union, stroke, rgb, boxed = (
    d.Canvas, d.circle, d.ellipse, d.ring, d.polygon, d.round_rect, d.union, d.stroke, d.rgb, d.boxed)

BLUE = rgb(31, 132, 223)
GREY = rgb(150, 150, 150)
DARK = rgb(90, 90, 90)
WHITE = rgb(255, 255, 255)

# Face codes: picture n is named by FACES[n]; picture 78 is the skull.
FACES = """微笑 撇嘴 色 发呆 得意 流泪 害羞 闭嘴 睡 大哭 尴尬 发怒 调皮 呲牙 惊讶 难过 酷 冷汗 抓狂 吐
偷笑 可爱 白眼 傲慢 饥饿 困 惊恐 流汗 憨笑 大兵 奋斗 咒骂 疑问 嘘 晕 折磨 衰 敲打 再见 擦汗
抠鼻 鼓掌 糗大了 坏笑 左哼哼 右哼哼 哈欠 鄙视 委屈 快哭了 阴险 亲亲 吓 可怜 菜刀 西瓜 啤酒 篮球 乒乓 咖啡
饭 猪头 玫瑰 凋谢 示爱 爱心 心碎 蛋糕 闪电 炸弹 刀 足球 瓢虫 便便 月亮 太阳 礼物 拥抱 骷髅 强
弱 握手 胜利 抱拳 勾引 拳头 差劲 爱你 NO OK 爱情 飞吻 跳跳 发抖 怄火 转圈 磕头 回头 跳绳 挥手
激动 街舞 献吻 左太极 右太极 双喜 鞭炮 灯笼 发财 话筒 购物 邮件 帅 喝彩 祈祷 爆筋 棒棒糖 喝奶 下面 香蕉
飞机 开车 高铁左 车厢 高铁右 多云 下雨 钞票 熊猫 灯泡 风车 闹钟 打伞 彩球 钻戒 沙发 纸巾 药 手枪 青蛙
茶 眨眼 泪奔 无奈 卖萌 小纠结 喷血 斜眼笑 嘿哈 捂脸 奸笑 机智 皱眉 耶 红包""".split()


def face(n):
    c = Canvas(60, 60)
    hue = (n * 37) % 360
    r, g, b = [int(180 + 60 * math.cos(math.radians(hue + k))) for k in (0, 120, 240)]
    c.fill(circle(30, 30, 26), rgb(255, 206, 84))
    c.fill(ring(30, 30, 26, 2), rgb(r, g, b))
    if n == 78:  # the skull
        c.fill(circle(30, 30, 26), rgb(235, 235, 235))
        c.erase(union(circle(21, 27, 6), circle(39, 27, 6)))
        c.fill(polygon([(30, 33), (26, 40), (34, 40)]), rgb(60, 60, 60))
        for x in (22, 28, 34):
            c.fill(boxed(lambda px, py: True, x, 44, x + 4, 50), rgb(60, 60, 60))
        c.save("f_static_78@2x.png")
        return
    eye = n % 4
    for ex in (21, 39):
        if eye == 0:
            c.fill(circle(ex, 25, 3.5), DARK)
        elif eye == 1:
            c.fill(stroke([(ex - 4, 26), (ex, 22), (ex + 4, 26)], 2.2), DARK)
        elif eye == 2:
            c.fill(stroke([(ex - 4, 24), (ex + 4, 24)], 2.2), DARK)
        else:
            c.fill(ellipse(ex, 25, 3, 5), DARK)
    mouth = (n // 4) % 4
    if mouth == 0:
        c.fill(stroke([(19, 37), (30, 45), (41, 37)], 2.5), DARK)
    elif mouth == 1:
        c.fill(ellipse(30, 41, 6, 4), rgb(200, 60, 60))
    elif mouth == 2:
        c.fill(stroke([(20, 44), (30, 38), (40, 44)], 2.5), DARK)
    else:
        c.fill(stroke([(21, 41), (39, 41)], 2.5), DARK)
    if n % 3 == 0:
        c.fill(circle(15, 35, 4), rgb(r, g, b, 0.6))
        c.fill(circle(45, 35, 4), rgb(r, g, b, 0.6))
    c.save(f"f_static_{n}@2x.png")


def face_table():
    assert len(FACES) >= 155, len(FACES)
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">',
             '<plist version="1.0">', '<dict>']
    for n in range(155):
        lines.append(f"\t<key>[{FACES[n]}]</key>")
        lines.append(f"\t<string>f_static_{n}@2x.png</string>")
    lines += ["</dict>", "</plist>", ""]
    with open(os.path.join(HERE, "..", "resources", "f_static.plist"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


def bubble(name, fill, edge, tail_right):
    w, h = 100, 88
    c = Canvas(w, h)
    x0, x1 = (4, 88) if tail_right else (12, 96)
    body = round_rect(x0, 4, x1, h - 4, 16)
    tail = polygon([(88, 22), (99, 30), (88, 38)]) if tail_right else polygon([(12, 22), (1, 30), (12, 38)])
    c.fill(union(body, tail), edge)
    inner = round_rect(x0 + 1.5, 5.5, x1 - 1.5, h - 5.5, 15)
    itail = polygon([(86, 24), (96, 30), (86, 36)]) if tail_right else polygon([(14, 24), (4, 30), (14, 36)])
    c.fill(union(inner, itail), fill)
    c.save(name)


def mic(c, cx, cy, s, color):
    c.fill(round_rect(cx - 5 * s, cy - 12 * s, cx + 5 * s, cy + 4 * s, 5 * s), color)
    c.fill(ring(cx, cy - 2 * s, 9 * s, 2 * s, 0, math.pi), color)
    c.fill(stroke([(cx, cy + 7 * s), (cx, cy + 12 * s)], 2 * s), color)
    c.fill(stroke([(cx - 5 * s, cy + 12 * s), (cx + 5 * s, cy + 12 * s)], 2 * s), color)


def icon(name, draw):
    c = Canvas(72, 72)
    c.fill(ring(36, 36, 32, 2.5), GREY)
    draw(c)
    c.save(name)


def bar_icons():
    icon("chat_icon_3@2x.png", lambda c: mic(c, 36, 36, 1.3, GREY))

    def keyboard(c):
        c.fill(round_rect(18, 24, 54, 48, 4), GREY)
        for y in (29, 36):
            for x in range(22, 50, 7):
                c.erase(boxed(lambda px, py: True, x, y, x + 4, y + 4))
        c.erase(boxed(lambda px, py: True, 26, 42, 46, 45))
    icon("chatBar_keyboard1@2x.png", keyboard)

    def smile(c):
        c.fill(ring(36, 36, 16, 2.5), GREY)
        c.fill(circle(30, 32, 2.5), GREY)
        c.fill(circle(42, 32, 2.5), GREY)
        c.fill(stroke([(28, 41), (36, 46), (44, 41)], 2.5), GREY)
    icon("chat_icon_4@2x.png", smile)

    def plus(color):
        def f(c):
            c.fill(stroke([(36, 22), (36, 50)], 3), color)
            c.fill(stroke([(22, 36), (50, 36)], 3), color)
        return f
    icon("chat_icon_5_1@2x.png", plus(GREY))
    c = Canvas(72, 72)
    c.fill(circle(36, 36, 33), BLUE)
    c.fill(stroke([(36, 22), (36, 50)], 3), WHITE)
    c.fill(stroke([(22, 36), (50, 36)], 3), WHITE)
    c.save("chat_icon_5@2x.png")
    for name, fill in (("chatBar_recordBg@2x.png", rgb(248, 248, 248)),
                       ("chatBar_recordSelectedBg@2x.png", rgb(210, 214, 220))):
        c = Canvas(60, 60)
        c.fill(round_rect(0, 0, 60, 60, 12), fill)
        c.save(name)
    c = Canvas(20, 20)
    c.fill(boxed(lambda x, y: True, 0, 0, 20, 20), rgb(244, 244, 246))
    c.fill(boxed(lambda x, y: True, 0, 0, 20, 1), rgb(216, 216, 216))
    c.save("messageToolbarBg@2x.png")


def panel_icons():
    c = Canvas(100, 100)
    c.fill(round_rect(2, 2, 98, 98, 14), rgb(245, 245, 245))
    c.fill(round_rect(22, 28, 78, 72, 4), rgb(90, 170, 90))
    c.fill(polygon([(24, 70), (44, 44), (58, 60), (66, 52), (76, 70)]), rgb(40, 110, 50))
    c.fill(circle(66, 38, 5), rgb(250, 210, 70))
    c.save("chat_icon11@2x.png")
    c = Canvas(100, 100)
    c.fill(round_rect(2, 2, 98, 98, 14), rgb(245, 245, 245))
    c.fill(round_rect(20, 34, 80, 72, 6), DARK)
    c.fill(round_rect(38, 28, 62, 38, 3), DARK)
    c.fill(circle(50, 53, 12), WHITE)
    c.fill(circle(50, 53, 8), DARK)
    c.save("chat_icon22@2x.png")


def voice_frames():
    for side, prefix, sep, color in (("sender", "chat_sender_audio_playing_", "", WHITE),
                                     ("receiver", "chat_receiver_audio_playing", "", GREY)):
        for k in range(5):
            c = Canvas(50, 50)
            flip = side == "sender"
            def px(x):
                return 50 - x if flip else x
            c.fill(circle(px(12), 25, 4), color)
            arcs = 3 if k == 4 else k
            for a in range(1, arcs + 1):
                r = 8 + a * 8
                start, end = (math.pi - 0.8, math.pi + 0.8) if flip else (2 * math.pi - 0.8, 0.8)
                c.fill(ring(px(12), 25, r, 3, start, end), color)
            name = f"{prefix.rstrip('_')}_full@2x.png" if k == 4 else f"{prefix}00{k}@2x.png"
            c.save(name)


def record_levels():
    for n in range(1, 11):
        c = Canvas(240, 240)
        mic(c, 90, 120, 4.2, WHITE)
        for b in range(n):
            y = 170 - b * 12
            c.fill(round_rect(150, y, 150 + 14 + b * 5, y + 7, 3), WHITE)
        c.save(f"VoiceSearchFeedback{n:03d}@2x.png")


def misc():
    c = Canvas(40, 40)
    c.fill(circle(20, 20, 19), rgb(230, 60, 60))
    c.fill(stroke([(20, 9), (20, 24)], 4), WHITE)
    c.fill(circle(20, 31, 2.5), WHITE)
    c.save("messageSendFail.png")
    c = Canvas(60, 44)
    c.fill(polygon([(0, 22), (18, 4), (60, 4), (60, 40), (18, 40)]), rgb(150, 150, 155))
    c.fill(stroke([(28, 14), (44, 30)], 3), WHITE)
    c.fill(stroke([(44, 14), (28, 30)], 3), WHITE)
    c.save("faceDelete@2x.png")
    c = Canvas(190, 190)
    c.fill(boxed(lambda x, y: True, 0, 0, 190, 190), rgb(229, 227, 223))
    for k in range(1, 5):
        c.fill(stroke([(0, k * 40), (190, k * 40 + 15)], 8 if k % 2 else 4), WHITE)
        c.fill(stroke([(k * 40, 0), (k * 40 - 12, 190)], 5), WHITE)
    c.fill(circle(95, 80, 14), rgb(220, 50, 50))
    c.fill(circle(95, 80, 5), WHITE)
    c.fill(boxed(lambda x, y: True, 0, 130, 190, 190), rgb(0, 0, 0, 0.45))
    c.save("chat_location_preview@2x.png")
    c = Canvas(100, 100)
    c.fill(circle(50, 50, 48), rgb(0, 0, 0, 0.5))
    c.fill(ring(50, 50, 46, 3), WHITE)
    c.fill(polygon([(40, 30), (72, 50), (40, 70)]), WHITE)
    c.save("chat_video_play.png")
    c = Canvas(120, 120)
    c.fill(boxed(lambda x, y: True, 0, 0, 120, 120), rgb(225, 225, 225))
    c.fill(polygon([(20, 95), (50, 55), (70, 80), (82, 66), (100, 95)]), rgb(180, 180, 180))
    c.fill(circle(82, 38, 9), rgb(180, 180, 180))
    c.save("imageDownloadFail.png")
    c = Canvas(120, 120)
    c.fill(round_rect(0, 0, 120, 120, 12), rgb(240, 140, 50))
    c.save("asd653@2x.png")
    c = Canvas(88, 88)
    c.fill(circle(44, 44, 30), rgb(0, 0, 0, 0.45))
    c.fill(stroke([(50, 30), (36, 44), (50, 58)], 5), WHITE)
    c.save("back.png")
    d.avatar("chatListCellHead@2x.png", 100, rgb(205, 208, 214), rgb(245, 246, 248))


def main():
    os.makedirs(d.OUT, exist_ok=True)
    face_table()
    bubble("wdlt_bg@2x.png", rgb(160, 215, 250), rgb(120, 185, 235), True)
    bubble("tlt_bg@2x.png", WHITE, rgb(215, 215, 215), False)
    bar_icons()
    panel_icons()
    voice_frames()
    record_levels()
    misc()
    for n in range(155):
        face(n)


if __name__ == "__main__":
    main()

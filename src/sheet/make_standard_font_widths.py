#!/usr/bin/env python3
"""Writes standard_font_widths.inc: the advance widths (in 1/1000 of the font size) of Helvetica,
Helvetica-Bold and Courier for every code of WinAnsiEncoding, the encoding the sheet gives the
standard fonts, and the Unicode character each code stands for.

The widths are the fonts' public metrics; they are read from the AFM files of URW's metric-
compatible clones (Debian's fonts-urw-base35: Nimbus Sans for Helvetica, Nimbus Mono PS for
Courier), by glyph name. The codes' glyph names are those of the PDF reference's WinAnsiEncoding
table, and the character of each code is Python's cp1252 codec (WinAnsiEncoding is code page
1252), so the table owes nothing to the code that uses it.

Usage: make_standard_font_widths.py [AFM_FOLDER] > standard_font_widths.inc
"""
import os
import sys

ASCII = ("space exclam quotedbl numbersign dollar percent ampersand quotesingle parenleft "
         "parenright asterisk plus comma hyphen period slash zero one two three four five six "
         "seven eight nine colon semicolon less equal greater question at A B C D E F G H I J K L "
         "M N O P Q R S T U V W X Y Z bracketleft backslash bracketright asciicircum underscore "
         "grave a b c d e f g h i j k l m n o p q r s t u v w x y z braceleft bar braceright "
         "asciitilde").split()
HIGH = {0x80: "Euro", 0x82: "quotesinglbase", 0x83: "florin", 0x84: "quotedblbase", 0x85: "ellipsis",
        0x86: "dagger", 0x87: "daggerdbl", 0x88: "circumflex", 0x89: "perthousand", 0x8A: "Scaron",
        0x8B: "guilsinglleft", 0x8C: "OE", 0x8E: "Zcaron", 0x91: "quoteleft", 0x92: "quoteright",
        0x93: "quotedblleft", 0x94: "quotedblright", 0x95: "bullet", 0x96: "endash", 0x97: "emdash",
        0x98: "tilde", 0x99: "trademark", 0x9A: "scaron", 0x9B: "guilsinglright", 0x9C: "oe",
        0x9E: "zcaron", 0x9F: "Ydieresis"}
LATIN1 = ("space exclamdown cent sterling currency yen brokenbar section dieresis copyright "
          "ordfeminine guillemotleft logicalnot hyphen registered macron degree plusminus "
          "twosuperior threesuperior acute mu paragraph periodcentered cedilla onesuperior "
          "ordmasculine guillemotright onequarter onehalf threequarters questiondown Agrave Aacute "
          "Acircumflex Atilde Adieresis Aring AE Ccedilla Egrave Eacute Ecircumflex Edieresis "
          "Igrave Iacute Icircumflex Idieresis Eth Ntilde Ograve Oacute Ocircumflex Otilde "
          "Odieresis multiply Oslash Ugrave Uacute Ucircumflex Udieresis Yacute Thorn germandbls "
          "agrave aacute acircumflex atilde adieresis aring ae ccedilla egrave eacute ecircumflex "
          "edieresis igrave iacute icircumflex idieresis eth ntilde ograve oacute ocircumflex "
          "otilde odieresis divide oslash ugrave uacute ucircumflex udieresis yacute thorn "
          "ydieresis").split()
FONTS = [("Helvetica", "NimbusSans-Regular.afm"), ("Helvetica-Bold", "NimbusSans-Bold.afm"),
         ("Courier", "NimbusMonoPS-Regular.afm")]


def names():
    table = {0x20 + i: n for i, n in enumerate(ASCII)}
    table.update(HIGH)
    table.update({0xA0 + i: n for i, n in enumerate(LATIN1)})
    return table


def widths(path):
    out = {}
    for line in open(path, encoding="latin-1"):
        if line.startswith("C "):
            fields = dict(f.strip().split(" ", 1) for f in line.split(";") if f.strip())
            out[fields["N"]] = int(fields["WX"])
    return out


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/fonts/type1/urw-base35"
    codes = names()
    print("// Made by make_standard_font_widths.py from the AFM metrics of URW's clones of the")
    print("// standard fonts; do not edit. Per WinAnsiEncoding code 0 to 255: the character it")
    print("// stands for (0: none) and each font's advance in 1/1000 of the font size.")
    print("// code, character, Helvetica, Helvetica-Bold, Courier")
    metrics = [widths(os.path.join(folder, afm)) for _, afm in FONTS]
    for code in range(256):
        name = codes.get(code)
        if name is None:
            print(f"{{{code}, 0, {{0, 0, 0}}}},")
            continue
        char = ord(bytes([code]).decode("cp1252"))
        ws = [m[name] for m in metrics]
        print(f"{{{code}, 0x{char:04X}, {{{ws[0]}, {ws[1]}, {ws[2]}}}}},  // {name}")


main()

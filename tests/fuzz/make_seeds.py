#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the seed corpora of the fuzz targets into corpus/<target>/.

The input formats are described at the top of fuzz_chart_to_bmp.cpp, fuzz_dib.cpp and
fuzz_command_input.cpp; each seed here is one case worth starting from. Run it again
after changing a format (the fuzzers' own discoveries live in the build directory, not
here). Files named found_* are inputs a fuzzer found that once failed a target, kept as
they came as regression inputs: they are left in place.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
INT32_MIN, INT32_MAX = -(2**31), 2**31 - 1


# ---- chart_to_bmp -------------------------------------------------------------------

def number(v):
    if -16 <= v <= 223:
        return bytes([v + 16])
    coded = {INT32_MIN: 0, INT32_MAX: 1, INT32_MIN + 1: 2, INT32_MAX - 1: 3,
               -1000000: 4, 1000000: 5, 65536: 6, -65536: 7, 0x40000000: 8}
    if v in coded:
        return bytes([0xF0 | coded[v]])
    return bytes([0xF9]) + struct.pack('<I', v & 0xFFFFFFFF)


def size(v):
    return struct.pack('<H', v + 8)


def size_edge(index):  # INT32_MIN, -1, 0, 1, 99, 100, 101, 199, 200, 201
    return struct.pack('<H', 0xFF00 + index)


class Encoded(bytes):
    """A field already in its input form."""


def text(t):
    if isinstance(t, Encoded):
        return t
    if t is None:
        return b'\x00'
    raw = t.encode('utf-8') if isinstance(t, str) else t
    if not raw:
        return b'\x01'
    assert len(raw) <= 247
    return bytes([len(raw) + 8]) + raw


def long_text(factor, pattern, huge=False):
    return Encoded(bytes([3 if huge else 2, factor, len(pattern) - 1]) + pattern)


def characters(chars, kind=6, forms=None):
    """Kinds 4-7 of ReadText: UTF-8 made from characters, each in a form (0 its own
    UTF-8, 4 cut short, 5 overlong, 6 a lone continuation byte, 7 a byte that leads
    nothing); kinds 4 and 5 read a form per character, 5 and 7 a third byte of value."""
    out = bytes([kind, len(chars)])
    for i, c in enumerate(chars):
        if kind in (4, 5):
            out += bytes([forms[i] if forms else 0])
        out += struct.pack('<H', c & 0xFFFF)
        if kind in (5, 7):
            out += bytes([c >> 16])
    return Encoded(out)


def rgb(r, g, b):
    return bytes([0]) + bytes([r, g, b])


def colour(selector, low):
    return bytes([selector]) + struct.pack('<I', low)[:3]


def value(v):
    coded = {'nan': 0, 'inf': 1, '-inf': 2, 'missing': 3, '-missing': 4, '1e300': 5,
               '-1e300': 6, 'denorm': 7, '-0': 8, '1e-300': 10, 'half-missing': 11,
               '2^53+1': 12, '2^31': 13, '-2^31-1': 14}
    if isinstance(v, str):
        return bytes([coded[v]])
    if isinstance(v, float) and v != round(v * 2) / 2:
        return bytes([9]) + struct.pack('<d', v)
    k = round(v / 2.5) + 128
    if 15 <= k <= 255 and (k - 128) * 2.5 == v:
        return bytes([k])
    return bytes([9]) + struct.pack('<d', v)


def chart(flags=0, type_=0, rows=4, cols=3, width=400, height=300, label_step=1, grid=5,
          label_base=1, y_step=10, marker=8, title='Sales', x_title='Month', y_title='Units',
          colours=None, values=None, raw_size=None):
    out = bytes([flags]) + number(type_) + number(rows) + number(cols)
    out += raw_size if raw_size is not None else size(width) + size(height)
    out += number(label_step) + number(grid) + number(label_base) + number(y_step) + number(marker)
    for t in (title, x_title, y_title):
        out += text(t)
    if colours is None:
        colours = [rgb(240, 240, 240), rgb(255, 0, 0), rgb(0, 160, 0), rgb(0, 0, 255)]
    for c in colours:
        out += c
    if values is not None:
        for v in values:
            out += value(v)
    return out


def chart_seeds():
    wave = [10, 25, -5, 40, 'missing', 15, 30, 'nan', 5, 20, 35, -10, 45, 0, 12.5]
    twelve = [rgb(255, 255, 255)] + [rgb(20 * i, 255 - 20 * i, 100) for i in range(12)]
    return {
        'overlap_full': chart(values=wave),
        'side_by_side_three_rows': chart(type_=1, rows=3, cols=2, values=[1, 2, 3, 4, 5, 6, 7]),
        'stacked_running_sums': chart(type_=2, rows=1, cols=3, values=[1, 2, 3, 4]),
        'stacked_twelve_columns': chart(type_=2, rows=5, cols=12, colours=twelve,
                                        values=[(-1) ** i * (i % 9) * 5 for i in range(61)]),
        'unknown_type': chart(type_=5, values=wave),
        'type_extremes': chart(type_=INT32_MIN, values=wave),
        'one_value': chart(rows=0, cols=1, values=[42]),
        'one_column': chart(rows=9, cols=1, values=list(range(0, 100, 10))),
        'negative_rows': chart(rows=-3, cols=2),
        'no_columns': chart(cols=0),
        'negative_columns': chart(cols=-1),
        'too_many_values': chart(rows=INT32_MAX, cols=2),
        'large_shape_little_data': chart(rows=1000000, cols=1000, values=[1, 2, 3]),
        'wide_single_row': chart(type_=2, rows=0, cols=65536),
        'unusual_values': chart(rows=4, cols=3, values=['nan', 'inf', '-inf', 'missing',
                                                        '-missing', '1e300', '-1e300', 'denorm',
                                                        '-0', '1e-300', 'half-missing',
                                                        '2^53+1', '2^31']),
        'all_missing': chart(rows=3, cols=3, values=['missing'] * 10),
        'all_negative': chart(type_=1, rows=5, cols=2, grid=7, values=[-i * 7.5 for i in range(11)]),
        'all_equal': chart(rows=3, cols=3, values=[5] * 10),
        'all_zero': chart(type_=2, rows=3, cols=3, values=[0] * 10),
        'raw_doubles': chart(rows=2, cols=2, values=[1.0000001, -3.3e-7, 123456.789, 2.2250738585072014e-308, 1e15]),
        'null_texts': chart(title=None, x_title=None, y_title=None, values=wave),
        'empty_texts': chart(title='', x_title='', y_title='', values=wave),
        'long_texts': chart(title=long_text(40, b'Long title '), x_title=long_text(255, b'x', True),
                            y_title=long_text(3, b'\xe6\x97\xa5'), values=wave),
        'non_ascii_texts': chart(title='Temp\u00e9rature \u00b0C \u2013 \u65e5\u672c',
                                 x_title=b'\xe9t\xe9 \xff\xfe\x80', y_title='\u00c4nderung %',
                                 values=wave),
        'control_characters': chart(title=b'a\tb\nc\rd\x1b&&x&', values=wave),
        'utf8_characters': chart(title=characters([ord(c) for c in 'Temp\u00e9rature \u00b0C \u20ac']),
                                 x_title=characters([0x65E5, 0x672C, 0x263A], kind=7),
                                 y_title=characters([0x1F600, 0x10FFFF, 0x41], kind=7), values=wave),
        'utf8_faulty_forms': chart(title=characters([0xE9, 0x20AC, 0x41, 0xB0, 0x1F600], kind=5,
                                                    forms=[5, 4, 6, 7, 0]),
                                   x_title=characters([0xD800, 0xDFFF, 0x41], kind=4, forms=[0, 0, 0]),
                                   y_title=b'\xc0\xaf \xe0\x80\xaf \xed\xa0\x80 \xf4\x90\x80\x80 \x80\xbf',
                                   values=wave),
        'utf8_long_title': chart(title=long_text(255, 'Temp\u00e9rature \u00b0C '.encode('utf-8'), True),
                                 y_title=long_text(40, b'\xe2\x82', False), values=wave),
        'utf8_prefixes': chart(title='R&D \u00e9t\u00e9 &\u00e9', y_title='&\u20ac & co', values=wave),
        'colour_forms': chart(colours=[colour(2, 5), colour(4, 0x123456), colour(5, 0xABCDEF),
                                       colour(3, 0xFFFFFF)], values=wave),
        'unknown_colours': chart(type_=1, colours=[colour(7, 0), colour(2, 35), colour(6, 0x00)],
                                 values=wave),
        'system_colours': chart(type_=2, cols=3, colours=[colour(2, i) for i in (0, 8, 15, 30)],
                                values=wave),
        'small_picture': chart(width=150, height=80, values=wave),
        'minimum_picture': chart(raw_size=size_edge(8) + size_edge(5), values=wave),
        'negative_picture': chart(raw_size=size_edge(0) + size(-8), values=wave),
        'largest_picture': chart(width=640, height=420, values=wave),
        'settings_extremes': chart(label_step=INT32_MAX, grid=1000, label_base=INT32_MAX,
                                   y_step=INT32_MIN, marker=INT32_MAX, values=wave),
        'settings_below': chart(label_step=INT32_MIN, grid=-5, label_base=INT32_MIN,
                                y_step=0, marker=-1, values=wave),
        'triangle_markers': chart(marker=1, values=wave),
        'square_markers': chart(marker=2, y_step=1, values=wave),
        'circle_markers': chart(marker=4, y_step=1000000, values=wave),
        'many_categories': chart(type_=0, rows=200, cols=3, label_step=7,
                                 values=[(i * 37) % 101 - 30 for i in range(601)]),
        'refused_keeps_earlier_file': chart(flags=1, cols=0),
        'replaces_earlier_file': chart(flags=1, values=wave),
        **{'null_pointer_%d' % i: chart(flags=0xF0 + i, values=wave) for i in range(6)},
        'empty': b'',
    }


# ---- dib ------------------------------------------------------------------------------

SCREEN = {24: 0, 32: 1, 16: 2, '8p': 3, '4p': 4, 1: 5, 8: 6}


def info_header(width, height, bit_count, compression=0, size_image=0, clr_used=0, size=40):
    return struct.pack('<IiiHHIIiiII', size, width, height, 1, bit_count, compression,
                       size_image, 0, 0, clr_used, 0)


def stride(width, bit_count):
    return ((width * bit_count + 31) & ~31) // 8


def pixels(width, height, bit_count, seed=1):
    n = stride(width, bit_count) * abs(height)
    return bytes((seed * 37 + i * 11) & 0xFF for i in range(n))


def table(entries):
    return b''.join(bytes([(i * 5) & 0xFF, (i * 7) & 0xFF, (i * 11) & 0xFF, 0])
                    for i in range(entries))


def dib(screen, block, header_bytes=255, fail_at=0xFFFFFFFF, compression=0):
    return bytes([SCREEN[screen], header_bytes]) + struct.pack('<I', fail_at) + \
        bytes([compression]) + block


def dib_seeds():
    rgb24 = info_header(5, 3, 24) + pixels(5, 3, 24)
    return {
        'rgb24': dib(24, rgb24),
        'rgb24_on_8_bit_palette': dib('8p', rgb24),
        'rgb24_on_1_bit': dib(1, rgb24),
        'rgb24_top_down': dib(24, info_header(5, -3, 24) + pixels(5, 3, 24)),
        'rgb24_write_fails_in_header': dib(24, rgb24, fail_at=20),
        'rgb24_write_fails_in_rows': dib(24, rgb24, fail_at=70),
        'rgb24_rle_capture': dib(24, rgb24, compression=4),
        'rgb24_bitfields_capture': dib(24, rgb24, compression=6),
        'rgb32': dib(32, info_header(4, 4, 32) + pixels(4, 4, 32)),
        'rgb16': dib(16, info_header(7, 2, 16) + pixels(7, 2, 16)),
        'pal8': dib('8p', info_header(3, 2, 8) + table(256) + pixels(3, 2, 8)),
        'pal8_on_24': dib(24, info_header(201, 1, 8) + table(256) + pixels(201, 1, 8)),
        'pal8_three_colours': dib('8p', info_header(3, 2, 8, clr_used=3) + table(3) + pixels(3, 2, 8)),
        'pal8_no_palette_screen': dib(8, info_header(6, 2, 8) + table(256) + pixels(6, 2, 8)),
        'pal4': dib('4p', info_header(9, 3, 4) + table(16) + pixels(9, 3, 4)),
        'mono': dib(1, info_header(13, 2, 1) + table(2) + pixels(13, 2, 1)),
        'core_header': dib(24, struct.pack('<IHHHH', 12, 4, 4, 1, 8) + bytes(3 * 256)),
        'core_header_short': dib(24, struct.pack('<IHH', 12, 4, 4)),
        'header_cut_short': dib(24, info_header(5, 3, 24)[:20]),
        'header_only': dib(24, info_header(5, 3, 24), header_bytes=40),
        'width_lies': dib(24, info_header(0x7FFFFFFF, 1, 24) + pixels(2, 2, 24)),
        'height_lies': dib(24, info_header(2, 0x7FFFFFFF, 24) + pixels(2, 2, 24)),
        'height_most_negative': dib(24, info_header(2, -0x80000000, 24) + pixels(2, 2, 24)),
        'negative_width': dib(24, info_header(-5, 3, 24) + pixels(5, 3, 24)),
        'colour_count_lies': dib('8p', info_header(2, 2, 8, clr_used=0xFFFFFFFF) + table(4) + pixels(2, 2, 8)),
        'colour_count_above_16_bits': dib(24, info_header(2, 2, 24, clr_used=0x10003) + table(3) + pixels(2, 2, 24)),
        'bit_count_lies': dib(24, info_header(2, 2, 0xFFFF) + pixels(2, 2, 24)),
        'bit_count_zero': dib(24, info_header(2, 2, 0) + pixels(2, 2, 24)),
        'rle_size_lies': dib(24, info_header(4, 4, 8, compression=1, size_image=0xFFFFFFF0) + table(256) + bytes(16)),
        'rle4_small': dib(24, info_header(4, 4, 4, compression=2, size_image=8) + table(16) + bytes(8)),
        'bitfields_block': dib(32, info_header(2, 2, 32, compression=3) + struct.pack('<III', 0xFF0000, 0xFF00, 0xFF) + pixels(2, 2, 32)),
        'header_size_lies': dib(24, info_header(5, 3, 24, size=0xFFFFFFFF) + pixels(5, 3, 24)),
        'truncated_table_view': dib('8p', info_header(3, 2, 8) + table(256) + pixels(3, 2, 8), header_bytes=33),
        'empty_block': dib(24, b''),
    }


# ---- command_input ------------------------------------------------------------------

def command(args, table):
    block = b'\x00'.join(a.encode('utf-8') if isinstance(a, str) else a for a in args)
    return struct.pack('<H', len(block)) + block + table


def command_seeds():
    return {
        'plain': command([], b'a,b,c\n1,2,3\n4,5,6\n'),
        'options': command(['-t', 'stacked', '--title', 'T', '-s', '800x600', '--colors', 'red,,#00f',
                            '--label-base=-5', '--y-step', '7', '--grid', '0', 'in.csv'], b'1;2,5\n3;4\n'),
        'columns_with_names': command(['--columns', '2-'], b'name,x,y\nJan,1,2\nFeb,3,4\n'),
        'columns_reordered': command(['--columns=3,1,2-2'], b'1,2,3\n4\n5,6,7,8\n'),
        'columns_open_range': command(['--columns', '1,3-'], b'1,x,3,4\n5,y\n'),
        'columns_out_of_reach': command(['--columns', '9'], b'1,2\n'),
        'columns_only_the_header_reaches': command(['--columns', '2-'], b'a,b\n1\n'),
        'columns_bad': command(['--columns', '3-,1'], b'1,2,3\n'),
        'batch_options': command(['--output-dir', 'out', '-j', '4', '--format', 'png', 'a.csv', 'b.csv'], b'1\n'),
        'usage_error': command(['-o', 'x.png', 'a.csv', 'b.csv'], b'1\n'),
        'quotes_across_lines': command([], b'"Sales\nEUR","say ""hi"""\n"1\r\n",2\n"3",4\n'),
        'unclosed_quote': command([], b'1,2\n3,"4\n5,6\n'),
        'huge_cell': command([], b'1,' + b'9' * 20000 + b'\n2,3\n'),
        'huge_quoted_cell': command(['--columns', '1'], b'1,"' + b'x,' * 8000 + b'"\n'),
        'nul_bytes': command([], b'1,\x002\n\x00\n3,4\x00\n'),
        'byte_order_mark_crlf': command([], b'\xef\xbb\xbfa\tb\r\n1\t2\r\n\r\n3\t4\r'),
        'missing_spellings': command(['-t', '2'], b'NA,-,n/a\n#N/A,nan,\n1,+2,.5\n'),
        'out_of_range': command([], b'1,1e999\n'),
        'label_column': command([], b'month,sales\nJan,4\n'),
        'many_rows': command(['--label-step', '3'], b''.join(b'%d,%d.5\n' % (i, i % 7) for i in range(2000))),
        'wide_row': command(['-t', 'stacked'], b','.join(b'%d' % i for i in range(300)) + b'\n1\n'),
        'empty': b'',
    }


def write(target, seeds):
    directory = os.path.join(HERE, 'corpus', target)
    os.makedirs(directory, exist_ok=True)
    for name in os.listdir(directory):
        if not name.startswith('found_'):
            os.remove(os.path.join(directory, name))
    for name, data in seeds.items():
        with open(os.path.join(directory, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    write('chart_to_bmp', chart_seeds())
    write('dib', dib_seeds())
    write('command_input', command_seeds())

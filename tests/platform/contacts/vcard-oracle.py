#!/usr/bin/python3
"""vCard files made and read by python3-vobject, as an oracle for our reader.

  vcard-oracle.py write        prints three cards (one file, CRLF lines)
  vcard-oracle.py read DIR     prints, one line a card file of DIR (sorted by
                               name), NAME<TAB>family|given|org|tel values|adr street
"""
import base64
import os
import sys

import vobject


def full_card():
    c = vobject.vCard()
    c.add('n').value = vobject.vcard.Name(family='Doe', given='John', additional='Quincy', prefix='Dr.', suffix='Jr.')
    c.add('fn').value = 'Dr. John Quincy Doe Jr.'
    c.add('nickname').value = 'Johnny'
    c.add('org').value = ['Acme', 'Research']
    c.add('title').value = 'Engineer'
    c.add('bday').value = '1990-05-17'
    c.add('note').value = 'Line one\nLine, two; three'
    a = c.add('adr')
    a.value = vobject.vcard.Address(street='1 Main St\nApt 2', city='Springfield', region='IL', code='62701',
                                    country='USA')
    a.type_param = 'HOME'
    a.params['CC'] = ['us']
    w = c.add('adr')
    w.value = vobject.vcard.Address(street='9 Works Rd', city='Shelbyville', region='IL', code='62565', country='USA')
    w.type_param = 'WORK'
    for value, types in [('+1 555 0100', ['CELL']), ('+1 555 0101', ['WORK', 'FAX']), ('+1 555 0102', ['HOME', 'FAX']),
                         ('+1 555 0103', ['PAGER']), ('+1 555 0104', ['X-BOAT']), ('+1 555 0105', ['HOME', 'VOICE'])]:
        t = c.add('tel')
        t.value = value
        t.type_paramlist = types
    e = c.add('email')
    e.value = 'john@example.org'
    e.type_paramlist = ['INTERNET', 'WORK']
    u = c.add('url')
    u.value = 'https://example.org/john'
    u.type_param = 'HOME'
    c.add('x-phonetic-first-name').value = 'Jon'
    c.add('x-phonetic-middle-name').value = 'Kwin'
    c.add('x-phonetic-last-name').value = 'Doh'
    c.add('categories').value = ['Friends', 'B']
    p = c.add('photo')
    p.value = bytes(range(256)) * 4
    p.encoding_param = 'b'
    p.type_param = 'JPEG'
    return c


def organization_card():
    c = vobject.vCard()
    c.add('n').value = vobject.vcard.Name()
    c.add('fn').value = 'Widgets Ltd'
    c.add('org').value = ['Widgets Ltd']
    c.add('categories').value = ['a']
    return c


def japanese_card():
    c = vobject.vCard()
    c.add('n').value = vobject.vcard.Name(family='山田', given='太郎')
    c.add('fn').value = '山田 太郎'
    c.add('x-phonetic-first-name').value = 'たろう'
    c.add('x-phonetic-last-name').value = 'やまだ'
    a = c.add('adr')
    a.value = vobject.vcard.Address(street='千代田1-1', city='千代田区', region='東京都', code='100-0001', country='日本')
    a.params['CC'] = ['jp']
    return c


def read(folder):
    for name in sorted(os.listdir(folder), key=lambda n: int(n.split('.')[0])):
        with open(os.path.join(folder, name), encoding='utf-8') as f:
            card = vobject.readOne(f.read())
        n = card.n.value if hasattr(card, 'n') else vobject.vcard.Name()
        org = card.org.value[0] if hasattr(card, 'org') else ''
        tels = ','.join(t.value for t in card.contents.get('tel', []))
        street = card.adr.value.street.replace('\n', '/') if hasattr(card, 'adr') else ''
        print(f'{name}\t{n.family}|{n.given}|{org}|{tels}|{street}')


if __name__ == '__main__':
    if sys.argv[1] == 'write':
        sys.stdout.write(''.join(c.serialize() for c in (full_card(), organization_card(), japanese_card())))
    else:
        read(sys.argv[2])

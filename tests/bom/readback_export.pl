#!/usr/bin/perl
# Reads back with Spreadsheet::ParseExcel what the BOM export tests wrote: the quantity as a
# number, texts with their quotes as typed, the grouped rows with their fills (xlrd checks
# the outline levels, which ParseExcel does not read).
# Usage: readback_export.pl <fixture folder>
use strict;
use warnings;
use utf8;
use Spreadsheet::ParseExcel;

binmode STDOUT, ':encoding(UTF-8)';

my $dir = shift or die;
my @fail;
my $parser = Spreadsheet::ParseExcel->new();

sub sheet {
    my ($name) = @_;
    my $book = $parser->parse("$dir/out/$name") or do { push @fail, "$name: " . $parser->error(); return };
    return $book->worksheet(0);
}
sub cell {
    my ($s, $r, $c) = @_; # from 1
    my $x = $s->get_cell($r - 1, $c - 1);
    return $x ? ($x->type(), $x->unformatted()) : ('', '');
}
sub expect {
    my ($what, $got, $want) = @_;
    push @fail, "$what: '$got' not '$want'" unless defined $got && $got eq $want;
}

if (my $s = sheet('factor.xls')) {
    my ($type, $v) = cell($s, 7, 4);
    expect('factor.xls D7 type', $type, 'Numeric');
    expect('factor.xls D7', $v, '12');
    expect('factor.xls B5', (cell($s, 5, 2))[1], 'Plate M6" x 2');
    expect('factor.xls A8 type', (cell($s, 8, 1))[0], 'Numeric');
}
if (my $s = sheet('grouped.xls')) {
    expect('grouped.xls B5', (cell($s, 5, 2))[1], 'BomSub');
    expect('grouped.xls A5', (cell($s, 5, 1))[1], 'BomTop');
    expect('grouped.xls G6', (cell($s, 6, 7))[1], '8');
    # Fill pattern and colour of the first column: the assemblies' rows 2 and 5 only.
    my @fills = map { my $c = $s->get_cell($_ - 1, 2); $c ? join('/', @{$c->get_format()->{Fill}}[0, 1]) : '-' } 2 .. 6;
    expect('grouped.xls fills', "@fills", '1/47 0/64 0/64 1/47 0/64');
}
if (my $s = sheet('newinstall.xls')) {
    # The seed's columns in the default template: Base's counted quantity, not its own 数量 property.
    expect('newinstall.xls A5', (cell($s, 5, 1))[1], 'B-01');
    # value(): unformatted() gives a UTF-16 text's raw bytes.
    my $b5 = $s->get_cell(4, 1);
    expect('newinstall.xls B5', $b5 ? $b5->value() : '', '底板');
    expect('newinstall.xls D5 type', (cell($s, 5, 4))[0], 'Numeric');
    expect('newinstall.xls D5', (cell($s, 5, 4))[1], '2');
}
print "FAIL $_\n" for @fail;
printf "ParseExcel: %d failures\n", scalar @fail;
exit(@fail ? 1 : 0);

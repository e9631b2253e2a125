#!/usr/bin/perl
# Templates of the BOM export tests, made with Spreadsheet::WriteExcel:
# plain.xls (no defined names at all), parent1.xls (BomParent on A1).
# Usage: make_export_templates.pl <folder>
use strict;
use warnings;
use Spreadsheet::WriteExcel;

my $dir = shift or die "usage: make_export_templates.pl <folder>\n";

{
    my $wb = Spreadsheet::WriteExcel->new("$dir/plain.xls") or die;
    my $ws = $wb->add_worksheet('List');
    my $bold = $wb->add_format(bold => 1, bg_color => 'yellow', pattern => 1);
    $ws->write('A1', 'Parts list', $bold);
    $ws->write('B2', 42);
    $ws->write('C3', 'kept');
    $ws->set_column('A:A', 24);
    $wb->close() or die;
}
{
    my $wb = Spreadsheet::WriteExcel->new("$dir/parent1.xls") or die;
    my $ws = $wb->add_worksheet('Tree');
    $ws->write('A1', 'Parent');
    $ws->outline_settings(1, 0, 1, 0);
    $wb->define_name('BomParent', '=Tree!$A$1');
    $wb->close() or die;
}

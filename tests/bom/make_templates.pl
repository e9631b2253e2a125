#!/usr/bin/perl
# Makes the workbook templates of the workbook tests with Spreadsheet::WriteExcel.
# Usage: make_templates.pl <folder>
use strict;
use warnings;
use utf8;
use Encode qw(encode);
use Spreadsheet::WriteExcel;

my $dir = shift or die "usage: make_templates.pl <folder>\n";

# A BOM template: headings marked by defined names (one Chinese), a title over a merged
# range, fonts, a fill, borders, number formats, column widths, page setup, a second sheet.
sub bom_template {
    my ($path) = @_;
    my $wb = Spreadsheet::WriteExcel->new($path) or die "cannot create $path: $!";
    $wb->set_properties(title => 'BOM template', author => 'Brevanto tests', comments => 'kept on save');
    my $ws = $wb->add_worksheet('BOM');
    my $notes = $wb->add_worksheet('Notes');

    my $title = $wb->add_format(bold => 1, size => 16, font => 'Arial', color => 'navy',
                                align => 'center', valign => 'vcenter', bg_color => 'yellow', pattern => 1);
    my $head = $wb->add_format(bold => 1, border => 1, bottom => 2, bg_color => 'silver', pattern => 1,
                               align => 'center');
    my $money = $wb->add_format(num_format => '0.00', italic => 1, font => 'Times New Roman');
    my $boxed = $wb->add_format(border => 2, border_color => 'red');
    my $mergedBox = $wb->add_format(border => 2, border_color => 'red', align => 'center');

    $ws->merge_range('A1:E1', encode('UTF-16BE', '材料明细表'), $title, 1);
    $ws->set_row(0, 30);
    $ws->write('A3', 'PartNo', $head);
    $ws->write_utf16be_string('B3', encode('UTF-16BE', '名称'), $head);
    $ws->write('C3', 'Qty', $head);
    $ws->write('D3', 'Material', $head);
    $ws->write('E3', 'Price', $head);
    $ws->write('G3', 'Keep', $boxed);
    $ws->write('G4', 3.25, $money);
    $ws->write('G5', '=G4*2');
    $ws->write('G6', 'note kept');
    # A formatted empty cell inside the data area: a value written there keeps its format.
    $ws->write_blank('B5', $boxed);
    $ws->set_column('A:A', 18);
    $ws->set_column('B:B', 30);
    $ws->set_column('C:C', 8);
    $ws->set_column('E:E', 12, $money);
    $ws->set_landscape();
    $ws->set_paper(9);
    $ws->set_margins(0.5);
    $ws->set_header('&C' . 'BOM list');
    $ws->set_footer('&RPage &P');
    $ws->repeat_rows(2);
    $ws->fit_to_pages(1, 0);

    $notes->write('A1', 'Second sheet');
    $notes->write('B2', 42);
    $notes->write('C3', 'kept as it is', $head);
    $notes->merge_range('A5:C6', 'merged notes', $mergedBox);
    $notes->set_column('A:A', 25);

    $wb->define_name('PartNo', '=BOM!$A$3');
    $wb->define_name(encode('UTF-16LE', '名称'), '=BOM!$B$3', 1);
    $wb->define_name('Qty', '=BOM!$C$3');
    $wb->define_name('Material', '=BOM!$D$3:$D$4');
    $wb->define_name('Price', '=BOM!$E$3');
    $wb->define_name('BomParent', '=BOM!$B$8');
    $wb->define_name('OnNotes', '=Notes!$B$2');
    $wb->close() or die "cannot write $path";
}

# A template without defined names, for the unchanged save.
sub plain_template {
    my ($path) = @_;
    my $wb = Spreadsheet::WriteExcel->new($path) or die "cannot create $path: $!";
    my $ws = $wb->add_worksheet('Plain');
    my $other = $wb->add_worksheet(encode('UTF-16BE', '第二页'), 1);
    my $bold = $wb->add_format(bold => 1, bg_color => 'green', pattern => 1, border => 1);
    my $pct = $wb->add_format(num_format => '0.0%');
    my $mergedBold = $wb->add_format(bold => 1, bg_color => 'green', pattern => 1, border => 1, align => 'center');
    $ws->write('A1', 'Heading', $bold);
    $ws->merge_range('B1:D2', 'merged', $mergedBold);
    for my $r (3 .. 80) {
        $ws->write($r, 0, "row $r");
        $ws->write($r, 1, $r * 1.5);
        $ws->write($r, 2, $r / 100, $pct);
        $ws->write_utf16be_string($r, 3, encode('UTF-16BE', "零件 $r"));
    }
    $ws->write('F4', '=SUM(B4:B10)');
    $ws->set_column('A:A', 14);
    $ws->set_column('D:D', 22);
    $ws->set_row(5, 25);
    $ws->set_row(6, undef, undef, 0, 1);
    $ws->set_row(7, undef, undef, 0, 2);
    # Drawing objects, links and panes, which a save passes through.
    $ws->write_comment('A1', 'A comment kept with the template');
    $ws->write_url('F6', 'http://www.example.com/bom', 'Example');
    $ws->freeze_panes(1, 0);
    my $chart = $wb->add_chart(type => 'column', embedded => 1);
    $chart->add_series(values => '=Plain!$B$4:$B$10', name => 'Quantities');
    $ws->insert_chart('H2', $chart);
    my $chartSheet = $wb->add_chart(type => 'line', name => 'Chart');
    $chartSheet->add_series(values => '=Plain!$B$4:$B$20');
    $other->write('A1', 'other sheet');
    $other->write('A2', -7);
    $other->set_portrait();
    $wb->close() or die "cannot write $path";
}

bom_template("$dir/bom1.xls");
plain_template("$dir/plain.xls");

#!/usr/bin/perl
# The default BOM templates installed with the programs, made with Spreadsheet::WriteExcel:
# bom1.xls (summed by part: one defined name per default property caption on its heading)
# and bom2.xls (grouped by assembly: the defined name BomParent where the list starts).
# Usage: make_bom_templates.pl <folder>
use strict;
use warnings;
use utf8;
use Encode qw(encode);
use Spreadsheet::WriteExcel;

my $dir = shift or die "usage: make_bom_templates.pl <folder>\n";

sub u16 { return encode('UTF-16BE', $_[0]); }

sub formats {
    my ($wb) = @_;
    return (
        title => $wb->add_format(bold => 1, size => 16, align => 'center', valign => 'vcenter'),
        note  => $wb->add_format(size => 9, color => 'grey'),
        head  => $wb->add_format(bold => 1, border => 1, bg_color => 'silver', pattern => 1,
                                 align => 'center', valign => 'vcenter', text_wrap => 1),
    );
}

sub page_setup {
    my ($ws, $headRow) = @_;
    $ws->set_landscape();
    $ws->set_paper(9); # A4
    $ws->set_margins(0.5);
    $ws->repeat_rows(0, $headRow);
    $ws->freeze_panes($headRow + 1, 0);
    $ws->set_footer('&C&P / &N');
    $ws->fit_to_pages(1, 0);
}

# Summed by part: headings in row 3, the export writes each column's rows below its heading.
{
    my $path = "$dir/bom1.xls";
    my $wb = Spreadsheet::WriteExcel->new($path) or die "cannot create $path: $!";
    $wb->set_properties(title => 'BOM', subject => 'Bill of materials summed by part', utf8 => 1);
    my %f = formats($wb);
    my $ws = $wb->add_worksheet(u16('材料明细表'), 1);
    my @cols = (['代号', 22], ['名称', 28], ['材料', 16], ['数量', 8], ['备注', 24]);
    $ws->merge_range(0, 0, 0, $#cols, u16('材料明细表'), $f{title}, 1);
    $ws->set_row(0, 30);
    $ws->write_utf16be_string(1, 0, u16('按零件汇总'), $f{note});
    $ws->set_row(2, 20);
    for my $i (0 .. $#cols) {
        my ($caption, $width) = @{$cols[$i]};
        $ws->set_column($i, $i, $width);
        $ws->write_utf16be_string(2, $i, u16($caption), $f{head});
        my $cell = chr(ord('A') + $i) . '3';
        $wb->define_name(encode('UTF-16LE', $caption), "='" . '材料明细表' . "'!\$" . substr($cell, 0, 1) . "\$3", 1);
    }
    page_setup($ws, 2);
    $wb->close() or die "cannot write $path\n";
}

# Grouped by assembly: the export writes the headings in the BomParent row (parent, 编号, the
# property captions, 统计数量) and the tree below it, assemblies coloured and grouped.
{
    my $path = "$dir/bom2.xls";
    my $wb = Spreadsheet::WriteExcel->new($path) or die "cannot create $path: $!";
    $wb->set_properties(title => 'BOM', subject => 'Bill of materials grouped by assembly', utf8 => 1);
    my %f = formats($wb);
    my $ws = $wb->add_worksheet(u16('材料明细表'), 1);
    $ws->merge_range(0, 0, 0, 7, u16('材料明细表'), $f{title}, 1);
    $ws->set_row(0, 30);
    $ws->write_utf16be_string(1, 0, u16('按部件分组'), $f{note});
    $ws->set_row(2, 20);
    $ws->write_utf16be_string(2, 0, u16('上级部件'), $f{head});
    for my $i (1 .. 7) { $ws->write_blank(2, $i, $f{head}); }
    $ws->set_column(0, 1, 20);
    $ws->set_column(2, 6, 16);
    $ws->set_column(7, 7, 10);
    # The assembly row stands above its parts: outline buttons above the detail.
    $ws->outline_settings(1, 0, 1, 0);
    $wb->define_name('BomParent', "='" . '材料明细表' . "'!\$A\$3", 0);
    page_setup($ws, 2);
    $wb->close() or die "cannot write $path\n";
}

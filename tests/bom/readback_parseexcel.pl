#!/usr/bin/perl
# Reads the workbooks that the workbook tests saved back with Spreadsheet::ParseExcel and checks
# them against their template and what the test wrote (the .json beside each).
# Usage: readback_parseexcel.pl <fixture folder>
use strict;
use warnings;
use utf8;
use JSON::PP;
use Spreadsheet::ParseExcel;

binmode STDOUT, ':encoding(UTF-8)';
my $dir = shift or die "usage: readback_parseexcel.pl <folder>\n";
my @failures;
sub check { my ($ok, $what) = @_; push @failures, $what unless $ok; return $ok; }

sub parse {
    my ($path) = @_;
    my $book = Spreadsheet::ParseExcel->new->parse($path);
    die "ParseExcel cannot read $path\n" unless $book;
    return $book;
}

# A cell's value, type and format as ParseExcel sees them; the fill left out when asked.
sub cell_sig {
    my ($cell, $with_fill) = @_;
    return 'none' unless $cell;
    my $f = $cell->get_format;
    my $value = $cell->type eq 'Text' ? $cell->value : $cell->unformatted;
    my $font = $f->{Font};
    my @sig = ($cell->type, defined $value ? $value : '',
               $font->{Name}, $font->{Height}, $font->{Bold} // 0, $font->{Italic} // 0, $font->{Color} // '',
               $font->{Underline} // 0, $f->{FmtIdx}, $f->{AlignH}, $f->{AlignV}, $f->{Wrap} // 0,
               join(',', @{ $f->{BdrStyle} || [] }), join(',', @{ $f->{BdrColor} || [] }), $f->{Lock} // 0);
    push @sig, join(',', @{ $f->{Fill} || [] }) if $with_fill;
    return join('|', map { defined $_ ? $_ : '' } @sig);
}

sub page_sig {
    my ($s) = @_;
    return join('|', map { defined $_ ? $_ : '' }
        @$s{qw(Landscape PaperSize Scale FitWidth FitHeight LeftMargin RightMargin TopMargin BottomMargin
               Header Footer HCenter VCenter PrintGrid PrintHeaders)});
}

sub merges { my ($s) = @_; return join(';', sort map { join(',', @$_) } @{ $s->{MergedArea} || [] }); }
sub widths { my ($s) = @_; return join(',', map { defined $_ ? $_ : '-' } @{ $s->{ColWidth} || [] }); }

sub check_writes {
    my ($tag, $sheet, $writes) = @_;
    for my $key (sort keys %$writes) {
        my $w = $writes->{$key};
        my ($r, $c) = ($w->{row}, $w->{col});
        my $cell = $sheet->get_cell($r, $c);
        my $where = sprintf('%s: cell (%d, %d)', $tag, $r + 1, $c + 1);
        next unless check($cell, "$where is missing");
        if (exists $w->{text}) {
            # Text cells: the value, which ParseExcel decodes from UTF-16.
            check($cell->type eq 'Text' && $cell->value eq $w->{text},
                  "$where is " . $cell->type . " '" . $cell->value . "', expected the text '$w->{text}'");
        }
        if (exists $w->{number}) {
            check($cell->type eq 'Numeric' && abs($cell->unformatted - $w->{number}) <= 1e-9 * (abs($w->{number}) || 1),
                  "$where is " . $cell->type . " '" . $cell->unformatted . "', expected the number $w->{number}");
        }
        if (exists $w->{fill}) {
            my $fill = join(',', @{ $cell->get_format->{Fill} });
            check($fill eq "1,$w->{fill},64", "$where has fill $fill, expected 1,$w->{fill},64");
        }
    }
}

my @cases = sort glob("$dir/out/*.json");
check(@cases >= 5, 'only ' . scalar(@cases) . ' saved workbooks to read');
for my $case (@cases) {
    my $x = do { local $/; open my $fh, '<:raw', $case or die; decode_json(<$fh>) };
    my $tag = $x->{output};
    my $out = parse("$dir/out/$x->{output}");
    my %writes = map { ("$_->{row},$_->{col}" => $_) } @{ $x->{cells} };
    my $osheet = $out->worksheet(0);
    check_writes($tag, $osheet, \%writes);
    if ($x->{template} =~ /\.xml$/) {
        # The XML template was made with the same page setup as the Excel one.
        my $ref = parse("$dir/bom1.xls")->worksheet(0);
        check(join('|', @$osheet{qw(Landscape PaperSize LeftMargin TopMargin Header Footer HCenter)}) eq
              join('|', @$ref{qw(Landscape PaperSize LeftMargin TopMargin Header Footer)}, 1), "$tag: page setup");
        check(merges($osheet) eq '0,0,0,4', "$tag: merged " . merges($osheet));
        my $notes = $out->worksheet('Notes');
        check($notes && $notes->get_cell(0, 0)->value eq 'Second sheet' && merges($notes) eq '4,0,5,2', "$tag: second sheet");
        print "ParseExcel: $tag read\n";
        next;
    }
    my $tmpl = parse("$dir/$x->{template}");
    my @ts = $tmpl->worksheets;
    my @os = $out->worksheets;
    check(join('|', map { $_->get_name } @ts) eq join('|', map { $_->get_name } @os), "$tag: sheet names");
    for my $i (0 .. $#ts) {
        my ($t, $o) = ($ts[$i], $os[$i]);
        next unless $o;
        my $stag = "$tag, sheet " . $t->get_name;
        check(page_sig($t) eq page_sig($o), "$stag: page setup " . page_sig($o) . ', expected ' . page_sig($t));
        check(merges($t) eq merges($o), "$stag: merged " . merges($o) . ', expected ' . merges($t));
        check(widths($t) eq widths($o), "$stag: column widths " . widths($o) . ', expected ' . widths($t));
        my ($tr0, $tr1) = $t->row_range;
        my ($or0, $or1) = $o->row_range;
        my $rmax = $tr1 > $or1 ? $tr1 : $or1;
        for my $r (0 .. $rmax) {
            my ($th, $oh) = ($t->{RowHeight}[$r], $o->{RowHeight}[$r]);
            check(!defined $th || (defined $oh && $th == $oh), "$stag: row " . ($r + 1) . ' height');
            # Only the columns where either sheet has cells in this row.
            my $tn = $t->{Cells}[$r] ? $#{ $t->{Cells}[$r] } : -1;
            my $on = $o->{Cells}[$r] ? $#{ $o->{Cells}[$r] } : -1;
            for my $c (0 .. ($tn > $on ? $tn : $on)) {
                my $w = $i == 0 ? $writes{"$r,$c"} : undef;
                next if $w && (exists $w->{text} || exists $w->{number});
                my ($tc, $oc) = ($t->get_cell($r, $c), $o->get_cell($r, $c));
                next if $w && !$tc; # a fill made the cell
                my $filled = $w && exists $w->{fill};
                check(cell_sig($tc, !$filled) eq cell_sig($oc, !$filled),
                      sprintf('%s: cell (%d, %d) is %s, expected %s', $stag, $r + 1, $c + 1,
                              cell_sig($oc, !$filled), cell_sig($tc, !$filled)));
            }
        }
    }
    print "ParseExcel: $tag read, " . scalar(keys %writes) . " cells written checked\n";
}
print "FAIL $_\n" for @failures[0 .. ($#failures < 59 ? $#failures : 59)];
if (@failures) { print scalar(@failures) . " failures\n"; exit 1; }

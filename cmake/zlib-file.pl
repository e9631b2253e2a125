#!/usr/bin/perl
# Writes a file as one zlib stream (RFC 1950) at the highest level: the form in which
# breveditor keeps its templates. Usage: zlib-file.pl <source> <target>
use strict;
use warnings;
use Compress::Zlib;

my ($source, $target) = @ARGV;
open(my $in, '<:raw', $source) or die "$source: $!\n";
my $data = do { local $/; <$in> };
close($in);
my $packed = compress($data, 9) or die "compress failed\n";
open(my $out, '>:raw', $target) or die "$target: $!\n";
print $out $packed;
close($out) or die "$target: $!\n";

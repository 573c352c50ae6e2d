#!/usr/bin/perl
# Fails where a paintEvent does more than paint: a paint may come at any time, any number of times
# (or never, for a hidden widget), so work started from one runs at the window system's whim. Work
# after the first frame belongs in Screen::shown(); a signal belongs where the state changes.
# Usage: paint_only.pl UI_DIR
use strict;
use warnings;
use File::Find;

# What starts work or tells others from inside a paint.
my $forbidden = qr/\b(?:Q_EMIT|emit|singleShot|invokeMethod|co_await|co_return|deleteLater|setFocus|show|hide|
                      setVisible|start|exec|open|push|pop|finish|close|refresh|request|whenShown)\s*\(|\bQ_EMIT\b/x;

my $dir = shift @ARGV or die "usage: $0 UI_DIR\n";
my $found = 0;
find({ no_chdir => 1, wanted => sub {
  return unless /\.(cpp|h)$/;
  my $path = $File::Find::name;
  open(my $fh, '<', $path) or die "$path: $!";
  local $/;
  my $text = <$fh>;
  # Strings, characters and comments in one pass, so that a "//" in a string or a quote in a comment
  # does not swallow the code after it.
  $text =~ s{("(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])')|//[^\n]*}{defined $1 ? '""' : ''}ge;
  while ($text =~ /\bpaintEvent\s*\([^)]*\)\s*(?:override\s*)?\{/g) {
    my $start = $+[0];
    my ($depth, $i) = (1, $start);
    while ($depth > 0 && $i < length $text) {
      my $c = substr($text, $i++, 1);
      $depth++ if $c eq '{';
      $depth-- if $c eq '}';
    }
    my $body = substr($text, $start, $i - $start);
    while ($body =~ /($forbidden)/g) {
      my $call = $1;
      # Painting through a painter or a base class's paint is painting.
      my $before = substr($body, 0, $-[0]);
      next if $before =~ /(?:painter|p)\s*(?:\.|->)\s*$/;
      my $line = 1 + (() = substr($text, 0, $start + $-[0]) =~ /\n/g);
      print "$path:$line: a paint that does more than paint: $call\n";
      $found++;
    }
  }
}}, $dir);
print "$found paint(s) that start work\n" if $found;
exit($found ? 1 : 0);
